#include "core/meter/frame_decoder.h"

#include "core/meter/decimal_text.h"
#include "core/meter/scaled_count.h"

#include <algorithm>
#include <cmath>

namespace {

// Byte n of the frame (1-based, as the meter numbers them).
constexpr std::uint8_t byteAt(const ReadingFrame& frame, int n)
{
    return frame[static_cast<std::size_t>(n - 1)];
}

// Digit k's 7-bit code: e, f, a from its first byte above d, c, g, b from its second.
constexpr std::uint8_t digitCode(const ReadingFrame& frame, int k)
{
    constexpr std::uint8_t efa = 0x7;  // below the minus sign or decimal point
    constexpr std::uint8_t dcgb = 0xF; // the whole low nibble
    const int first = DisplayBit::digitFirstByte(k);
    return static_cast<std::uint8_t>(((byteAt(frame, first) & efa) << 4) |
                                     (byteAt(frame, first + 1) & dcgb));
}

// Byte n carries position n, for all 14.
bool inPosition(const ReadingFrame& frame)
{
    int expected = 1;
    for (std::uint8_t b : frame) {
        if (positionOf(b) != expected)
            return false;
        ++expected;
    }
    return true;
}

double overloadFor(const ReadingFrame& frame)
{
    return isLit(frame, DisplayBit::Minus) ? NegativeOverloadValue : OverloadValue;
}

} // namespace

namespace {

// Code -> digit for all 128 codes, -1 where a code is not a digit.
constexpr std::array<std::int8_t, 128> makeDigitLookup()
{
    std::array<std::int8_t, 128> lookup{};
    lookup.fill(-1);
    for (std::size_t d = 0; d < DigitCodeTable.size(); ++d)
        lookup[DigitCodeTable[d]] = static_cast<std::int8_t>(d);
    return lookup;
}
constexpr auto digitLookup = makeDigitLookup();

} // namespace

int digitForCode(std::uint8_t code)
{
    return code < digitLookup.size() ? digitLookup[code] : -1;
}

bool hasDamagedDigit(const ReadingFrame& frame)
{
    for (int k = 1; k <= 4; ++k) {
        const std::uint8_t code = digitCode(frame, k);
        if (digitForCode(code) < 0 && code != BlankCode && code != OverloadLetterCode)
            return true;
    }
    return false;
}

bool checkFrameAndClearDegrees(ReadingFrame& frame)
{
    if (!inPosition(frame))
        return false;
    // Degrees only make sense alone: a lit Hz, V or A, or a lit ohm or farad, clears them.
    using namespace DisplayBit;
    if (isLit(frame, Hertz) || isLit(frame, Volt) || isLit(frame, Ampere) || isLit(frame, Ohm) ||
        isLit(frame, Farad)) {
        clearBit(frame, Celsius);
        clearBit(frame, Fahrenheit);
    }
    return true;
}

void decodeDigits(const ReadingFrame& frame, MeterReading& reading)
{
    reading.value = 0.0;
    reading.decimals = 0;

    int count = 0;
    for (int k = 1; k <= 4; ++k) {
        const int digit = digitForCode(digitCode(frame, k));
        if (digit < 0) {
            // A blank, a letter or a half-lit digit: the display shows no number.
            reading.value = overloadFor(frame);
            return;
        }
        count = count * 10 + digit;
    }

    const bool point1 = isLit(frame, DisplayBit::decimalPoint(1));
    const bool point2 = isLit(frame, DisplayBit::decimalPoint(2));
    const bool point3 = isLit(frame, DisplayBit::decimalPoint(3));
    if (int(point1) + int(point2) + int(point3) > 1) {
        reading.value = overloadFor(frame);
        return;
    }

    const int decimals = point1 ? 3 : point2 ? 2 : point3 ? 1 : 0;
    double value = countValue(count, decimals);
    if (isLit(frame, DisplayBit::Minus))
        value *= -1.0;

    reading.value = value;
    reading.decimals = std::uint8_t(decimals);
}

void classifyMode(const ReadingFrame& frame, MeterReading& reading)
{
    using namespace DisplayBit;
    const bool ac = isLit(frame, AC);
    const bool milli = isLit(frame, Milli);
    const bool micro = isLit(frame, Micro);
    const bool kilo = isLit(frame, Kilo);
    const bool mega = isLit(frame, Mega);

    // The first unit lit decides: volt beats ampere, milli beats micro, kilo beats mega.
    ModeIndex mode = Mode::None;
    if (isLit(frame, Volt)) {
        if (ac)
            mode = milli ? Mode::AcMillivolt : Mode::AcVolt;
        else
            mode = milli ? Mode::DcMillivolt : Mode::DcVolt;
    } else if (isLit(frame, Ampere)) {
        if (ac)
            mode = milli ? Mode::AcMilliampere : micro ? Mode::AcMicroampere : Mode::AcAmpere;
        else
            mode = milli ? Mode::DcMilliampere : micro ? Mode::DcMicroampere : Mode::DcAmpere;
    } else if (isLit(frame, Ohm)) {
        mode = kilo ? Mode::Kiloohm : mega ? Mode::Megohm : Mode::Ohm;
    } else if (isLit(frame, Farad)) {
        // Without m or u it is nanofarads: nano is not consulted.
        mode = milli ? Mode::Millifarad : micro ? Mode::Microfarad : Mode::Nanofarad;
    } else if (isLit(frame, Hertz)) {
        mode = kilo ? Mode::Kilohertz : mega ? Mode::Megahertz : Mode::Hertz;
    } else if (isLit(frame, Diode)) {
        mode = Mode::Diode;
    } else if (isLit(frame, Sound)) {
        mode = Mode::SecondOhm;
    } else if (isLit(frame, Percent)) {
        mode = Mode::Duty;
    } else if (isLit(frame, Celsius)) {
        mode = Mode::Celsius;
    } else if (isLit(frame, Fahrenheit)) {
        mode = Mode::Fahrenheit;
    }
    reading.mode = mode;
}

QString formatValue(double value, int decimals)
{
    if (decimals >= 1 && decimals <= 4)
        return fixedDecimalText(value, decimals); // keeps the sign of a negative zero (-0.000)
    // Readings never exceed the overload value; the clamp only keeps the cast defined.
    const double finite = std::isnan(value) ? 0.0 : std::clamp(value, -1e15, 1e15);
    return QString::number(static_cast<qlonglong>(std::trunc(finite)));
}

std::optional<MeterReading> readingFromFrame(const ReadingFrame& frame)
{
    if (!inPosition(frame) || hasDamagedDigit(frame))
        return std::nullopt;
    MeterReading reading;
    decodeDigits(frame, reading);
    classifyMode(frame, reading);
    return reading;
}
