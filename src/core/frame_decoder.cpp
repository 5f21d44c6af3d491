#include "core/frame_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Byte n of the frame (1-based, as the meter numbers them).
constexpr std::uint8_t byteAt(const ReadingFrame& frame, int n)
{
    return frame[static_cast<std::size_t>(n - 1)];
}

constexpr bool bit(const ReadingFrame& frame, int n, std::uint8_t mask)
{
    return (byteAt(frame, n) & mask) != 0;
}

constexpr std::uint8_t digitCode(const ReadingFrame& frame, int digit)
{
    const int first = 2 * digit;
    return static_cast<std::uint8_t>(((byteAt(frame, first) & 0x7) << 4) |
                                     (byteAt(frame, first + 1) & 0xF));
}

double overloadFor(const ReadingFrame& frame)
{
    return bit(frame, 2, 0x8) ? NegativeOverloadValue : OverloadValue;
}

} // namespace

const std::array<QString, ModeCount> ModeTable = {
    QStringLiteral("no define"),   QStringLiteral("DCV V"),       QStringLiteral("DCV mV"),
    QStringLiteral("ACV V"),       QStringLiteral("ACV mV"),      QStringLiteral("DCA A"),
    QStringLiteral("DCA mA"),      QStringLiteral("DCA uA"),      QStringLiteral("ACA A"),
    QStringLiteral("ACA mA"),      QStringLiteral("ACA uA"),      QStringLiteral("OHM \u03A9"),
    QStringLiteral("OHM K\u03A9"), QStringLiteral("OHM M\u03A9"), QStringLiteral("CAP nF"),
    QStringLiteral("CAP uF"),      QStringLiteral("FRE Hz"),      QStringLiteral("FRE KHz"),
    QStringLiteral("FRE MHz"),     QStringLiteral("DUTY"),        QStringLiteral("DIODE"),
    QStringLiteral("\u03A9"),      QStringLiteral("TMP \u2103"),  QStringLiteral("TMP \u2109"),
};

const std::array<QString, ModeCount> UnitTable = {
    QString(),
    QStringLiteral("V"),
    QStringLiteral("mV"),
    QStringLiteral("V"),
    QStringLiteral("mV"),
    QStringLiteral("A"),
    QStringLiteral("mA"),
    QStringLiteral("uA"),
    QStringLiteral("A"),
    QStringLiteral("mA"),
    QStringLiteral("uA"),
    QStringLiteral("\u03A9"),
    QStringLiteral("K\u03A9"),
    QStringLiteral("M\u03A9"),
    QStringLiteral("nF"),
    QStringLiteral("uF"),
    QStringLiteral("Hz"),
    QStringLiteral("KHz"),
    QStringLiteral("MHz"),
    QStringLiteral("DUTY"),
    QStringLiteral("DIODE"),
    QStringLiteral("\u03A9"),
    QStringLiteral("\u2103"),
    QStringLiteral("\u2109"),
};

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

bool checkFrame(ReadingFrame& frame)
{
    std::uint8_t expected = 0x10;
    for (std::uint8_t b : frame) {
        if ((b & 0xF0) != expected)
            return false;
        expected = static_cast<std::uint8_t>(expected + 0x10);
    }
    // Degrees only make sense alone: a lit Hz, V or A, or a lit ohm or farad, clears them.
    if ((frame[12] & 0xE) != 0)
        frame[13] &= 0xF3;
    if ((frame[11] & 0xC) != 0)
        frame[13] &= 0xF3;
    return true;
}

void decodeDigits(const ReadingFrame& frame, MeterReading& reading)
{
    reading.value = 0.0;
    reading.decimals = 0;

    static constexpr double weights[4] = {1000.0, 100.0, 10.0, 1.0};
    double value = 0.0;
    for (int k = 1; k <= 4; ++k) {
        const int digit = digitForCode(digitCode(frame, k));
        if (digit < 0) {
            // A blank, a letter or a half-lit digit: the display shows no number.
            reading.value = overloadFor(frame);
            return;
        }
        value += digit * weights[k - 1];
    }

    const bool point1 = bit(frame, 4, 0x8);
    const bool point2 = bit(frame, 6, 0x8);
    const bool point3 = bit(frame, 8, 0x8);
    if (point1)
        value /= 1000.0;
    if (point2)
        value /= 100.0;
    if (point3)
        value /= 10.0;

    if (int(point1) + int(point2) + int(point3) > 1) {
        reading.value = overloadFor(frame);
        return;
    }

    if (bit(frame, 2, 0x8))
        value *= -1.0;

    reading.value = value;
    reading.decimals = point1 ? 3 : point2 ? 2 : point3 ? 1 : 0;
}

void classifyMode(const ReadingFrame& frame, MeterReading& reading)
{
    const bool ac = bit(frame, 1, 0x8);
    const bool milli = bit(frame, 11, 0x8);
    const bool micro = bit(frame, 10, 0x8);
    const bool kilo = bit(frame, 10, 0x2);
    const bool mega = bit(frame, 11, 0x2);

    ModeIndex mode = 0;
    if (bit(frame, 13, 0x4)) // volt
        mode = ac ? (milli ? 4 : 3) : (milli ? 2 : 1);
    else if (bit(frame, 13, 0x8)) // ampere
        mode = ac ? (milli ? 9 : micro ? 10 : 8) : (milli ? 6 : micro ? 7 : 5);
    else if (bit(frame, 12, 0x4)) // ohm
        mode = kilo ? 12 : mega ? 13 : 11;
    else if (bit(frame, 12, 0x8)) // farad; without micro it is nanofarad
        mode = micro ? 15 : 14;
    else if (bit(frame, 13, 0x2)) // hertz
        mode = kilo ? 17 : mega ? 18 : 16;
    else if (bit(frame, 10, 0x1)) // diode
        mode = 20;
    else if (bit(frame, 11, 0x1))
        mode = 21;
    else if (bit(frame, 11, 0x4)) // duty
        mode = 19;
    else if (bit(frame, 14, 0x4)) // degrees Celsius
        mode = 22;
    else if (bit(frame, 14, 0x8)) // degrees Fahrenheit
        mode = 23;
    reading.mode = mode;
}

QString formatValue(double value, int decimals)
{
    // The C library's formatting, which keeps the sign of a negative zero (-0.000)
    // as the meter's display does.
    char text[64];
    switch (decimals) {
    case 3:
        std::snprintf(text, sizeof text, "%.3f", value);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.2f", value);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%.1f", value);
        break;
    default: {
        // Readings never exceed the overload value; the clamp only keeps the cast defined.
        const double finite = std::isnan(value) ? 0.0 : std::clamp(value, -1e15, 1e15);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::trunc(finite)));
        break;
    }
    }
    return QString::fromLatin1(text);
}
