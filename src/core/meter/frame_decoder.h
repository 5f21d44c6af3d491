#pragma once

// The reading a display frame stands for.

#include "core/meter/mode_index.h"
#include "core/meter/reading_frame.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct MeterReading {
    double value = 0.0;
    std::uint8_t decimals = 0;
    ModeIndex mode = Mode::None;
};

// The value of a reading whose digits cannot be read; negative when the minus sign is lit.
inline constexpr double OverloadValue = 999999.0;
inline constexpr double NegativeOverloadValue = -999999.0;

inline bool isOverload(double value)
{
    return value == OverloadValue || value == NegativeOverloadValue;
}

// The 7-bit segment codes of the digits 0..9 (bit 6 e, 5 f, 4 a, 3 d, 2 c, 1 g, 0 b).
inline constexpr std::array<std::uint8_t, 10> DigitCodeTable = {0x7D, 0x05, 0x5B, 0x1F, 0x27,
                                                                0x3E, 0x7E, 0x15, 0x7F, 0x3F};

// Accepts a frame whose bytes carry positions 1..14 in order, and then changes
// it: clears the degree annunciators (C and F) when V, A, Hz, ohm or farad is lit.
// A rejected frame is left as it came.
bool checkFrameAndClearDegrees(ReadingFrame& frame);

// Sets value and decimals from the four digits, the decimal points and the minus sign.
void decodeDigits(const ReadingFrame& frame, MeterReading& reading);

// Sets the mode from the unit, multiplier and function annunciators.
void classifyMode(const ReadingFrame& frame, MeterReading& reading);

// 4, 3, 2 or 1 decimal places by decimal count (4 only from five-digit families) ("1.234",
// "-0.000"); otherwise the value truncated toward zero. The point is '.' in every locale.
QString formatValue(double value, int decimals);

// The digit 0..9 for a segment code, or -1 when the code is not a digit.
int digitForCode(std::uint8_t code);

// The segment codes a digit position shows besides the digits: blank, and the L
// of the meter's overload display (" 0L ").
inline constexpr std::uint8_t BlankCode = 0x00;
inline constexpr std::uint8_t OverloadLetterCode = 0x68; // segments d, e, f

// True when a digit position shows a pattern the meter never displays: neither a
// digit, a blank nor the overload's L. Noise on the line did that; such a frame is
// mirrored on the panel but never taken as a reading.
bool hasDamagedDigit(const ReadingFrame& frame);

// The reading a 14-byte segment frame stands for, or none when it cannot stand
// for one: its bytes are out of position, or a digit is damaged. The segment
// family's read goes through here; every other family has its own decoder.
std::optional<MeterReading> readingFromFrame(const ReadingFrame& frame);
