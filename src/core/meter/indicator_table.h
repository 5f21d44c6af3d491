#pragma once

// Which display bit lights which indicator of the emulated LCD.

#include "core/meter/picture_id.h"
#include "core/meter/reading_frame.h"

#include <array>

struct IndicatorEntry {
    int controlId;       // 0: this bit has no indicator
    PictureId pictureId; // PictureId::None when there is no indicator
};

inline constexpr int IndicatorCount = 56;

// Entry 4 * (byte - 1) + k, with k = 0, 1, 2, 3 for the masks 0x8, 0x4, 0x2, 0x1.
extern const std::array<IndicatorEntry, IndicatorCount> IndicatorTable;

constexpr int indicatorIndex(FrameBit bit)
{
    const int k = bit.mask == 0x8 ? 0 : bit.mask == 0x4 ? 1 : bit.mask == 0x2 ? 2 : 3;
    return 4 * (bit.byte - 1) + k;
}

// Named entries the layout and the views refer to.
namespace Indicator {
inline constexpr int AC = indicatorIndex(DisplayBit::AC);
inline constexpr int Auto = indicatorIndex(DisplayBit::Auto);
inline constexpr int Link = indicatorIndex(DisplayBit::Link);
inline constexpr int Minus = indicatorIndex(DisplayBit::Minus);
inline constexpr int Micro = indicatorIndex(DisplayBit::Micro);
inline constexpr int Nano = indicatorIndex(DisplayBit::Nano);
inline constexpr int Kilo = indicatorIndex(DisplayBit::Kilo);
inline constexpr int Diode = indicatorIndex(DisplayBit::Diode);
inline constexpr int Milli = indicatorIndex(DisplayBit::Milli);
inline constexpr int Percent = indicatorIndex(DisplayBit::Percent);
inline constexpr int Mega = indicatorIndex(DisplayBit::Mega);
inline constexpr int Sound = indicatorIndex(DisplayBit::Sound);
inline constexpr int Farad = indicatorIndex(DisplayBit::Farad);
inline constexpr int Ohm = indicatorIndex(DisplayBit::Ohm);
inline constexpr int Rel = indicatorIndex(DisplayBit::Rel);
inline constexpr int DC = indicatorIndex(DisplayBit::DC);
inline constexpr int Ampere = indicatorIndex(DisplayBit::Ampere);
inline constexpr int Volt = indicatorIndex(DisplayBit::Volt);
inline constexpr int Hertz = indicatorIndex(DisplayBit::Hertz);
inline constexpr int Battery = indicatorIndex(DisplayBit::Battery);
inline constexpr int Fahrenheit = indicatorIndex(DisplayBit::Fahrenheit);
inline constexpr int Celsius = indicatorIndex(DisplayBit::Celsius);
inline constexpr int HFE = indicatorIndex(DisplayBit::HFE);
// The decimal point after digit k (1..3).
constexpr int decimalPoint(int k)
{
    return indicatorIndex(DisplayBit::decimalPoint(k));
}
// Segment 'a'..'g' of digit k (1..4, from the left).
constexpr int digitSegment(int k, char letter)
{
    return indicatorIndex(DisplayBit::digitSegment(k, letter));
}
} // namespace Indicator
