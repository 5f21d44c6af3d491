#pragma once

// Which display bit lights which indicator of the emulated LCD, and the update
// that applies a new frame to the indicators.

#include "core/frame_decoder.h"

#include <array>
#include <cstdint>

struct IndicatorEntry {
    int controlId; // 0: this bit has no indicator
    int pictureId; // 0 when there is no indicator
};

inline constexpr int IndicatorCount = 56;

// Entry 4 * (byte - 1) + k, with k = 0, 1, 2, 3 for the masks 0x8, 0x4, 0x2, 0x1.
extern const std::array<IndicatorEntry, IndicatorCount> IndicatorTable;

constexpr int indicatorIndex(int byte, std::uint8_t mask)
{
    const int k = mask == 0x8 ? 0 : mask == 0x4 ? 1 : mask == 0x2 ? 2 : 3;
    return 4 * (byte - 1) + k;
}

// Named entries the layout and the views refer to.
namespace Indicator {
inline constexpr int AC = 0;
inline constexpr int Auto = 2;
inline constexpr int Link = 3;
inline constexpr int Minus = 4;
inline constexpr int Micro = 36;
inline constexpr int Nano = 37;
inline constexpr int Kilo = 38;
inline constexpr int Diode = 39;
inline constexpr int Milli = 40;
inline constexpr int Percent = 41;
inline constexpr int Mega = 42;
inline constexpr int Sound = 43;
inline constexpr int Farad = 44;
inline constexpr int Ohm = 45;
inline constexpr int Rel = 46;
inline constexpr int DC = 47;
inline constexpr int Ampere = 48;
inline constexpr int Volt = 49;
inline constexpr int Hertz = 50;
inline constexpr int Battery = 51;
inline constexpr int Fahrenheit = 52;
inline constexpr int Celsius = 53;
inline constexpr int HFE = 54;
// The decimal point after digit k (1..3).
constexpr int decimalPoint(int k)
{
    return 8 * k + 4; // byte 2k + 2, mask 0x8
}
// Segment 'a'..'g' of digit k (1..4, from the left): e, f, a in byte 2k; d, c, g, b in byte 2k + 1.
constexpr int digitSegment(int k, char letter)
{
    const int even = 4 * (2 * k - 1);
    const int odd = 4 * (2 * k);
    switch (letter) {
    case 'e':
        return even + 1;
    case 'f':
        return even + 2;
    case 'a':
        return even + 3;
    case 'd':
        return odd + 0;
    case 'c':
        return odd + 1;
    case 'g':
        return odd + 2;
    default:
        return odd + 3; // 'b'
    }
}
} // namespace Indicator

// The indicators' state as the last applied frame left it.
class SegmentPanel {
public:
    // Shows or hides the indicators whose bit differs from the previous frame
    // (never one without an indicator), then keeps all 14 bytes as the previous
    // frame. Returns the number of indicators changed.
    template <typename SetVisible>
    int updateSegments(const ReadingFrame& frame, SetVisible&& setVisible)
    {
        int changes = 0;
        for (int byte = 1; byte <= 14; ++byte) {
            const std::uint8_t now = frame[std::size_t(byte - 1)];
            const std::uint8_t before = previousFrame_[std::size_t(byte - 1)];
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t mask = std::uint8_t(0x8 >> k);
                if ((now & mask) == (before & mask))
                    continue;
                const int index = 4 * (byte - 1) + k;
                if (IndicatorTable[std::size_t(index)].controlId == 0)
                    continue;
                setVisible(index, (now & mask) != 0);
                ++changes;
            }
        }
        previousFrame_ = frame;
        return changes;
    }

    // A new connection: every indicator is hidden and both frames are zero.
    void reset() { previousFrame_.fill(0); }

    const ReadingFrame& previousFrame() const { return previousFrame_; }

private:
    ReadingFrame previousFrame_{};
};
