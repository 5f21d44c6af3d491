// 14 bytes at 2400 8N1, found by their content: a sign ('+' or '-'), four ASCII
// digits ("?0:?" when the display shows its overload sign), a space, where the
// point stands, four bytes of marks, a bargraph byte, CR LF. Its cable takes
// power from DTR high and RTS low.
//
// The point code: '0' none, '1' after digit 1, '2' after digit 2, '4' after digit 3.
// Marks, bit 7 to bit 0:
//   byte 8   (0) (0) AUTO DC AC REL HOLD bargraph-shown
//   byte 9   (maker's mark) (maker's mark) MAX MIN auto-power-off BAT n (maker's mark)
//   byte 10  µ m k M beep diode % (maker's mark)
//   byte 11  V A Ω hFE Hz F °C °F

#include "core/meter/families/families.h"
#include "core/meter/scaled_count.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::size_t Size = 14;
constexpr std::array<std::int32_t, 1> Bauds{2400};

struct Bit {
    int byte; // 1..14
    std::uint8_t mask;
};

bool lit(std::span<const std::uint8_t> frame, Bit bit)
{
    return (frame[std::size_t(bit.byte - 1)] & bit.mask) != 0;
}

constexpr Bit Auto{8, 0x20}, Dc{8, 0x10}, Ac{8, 0x08}, Rel{8, 0x04}, Hold{8, 0x02};
constexpr Bit Max{9, 0x20}, Min{9, 0x10}, Battery{9, 0x04}, Nano{9, 0x02};
constexpr Bit Micro{10, 0x80}, Milli{10, 0x40}, Kilo{10, 0x20}, Mega{10, 0x10};
constexpr Bit Beep{10, 0x08}, Diode{10, 0x04}, Percent{10, 0x02};
constexpr Bit Volt{11, 0x80}, Ampere{11, 0x40}, Ohm{11, 0x20}, Hfe{11, 0x10};
constexpr Bit Hertz{11, 0x08}, Farad{11, 0x04}, Celsius{11, 0x02}, Fahrenheit{11, 0x01};

constexpr std::uint8_t Cr = 0x0D;
constexpr std::uint8_t Lf = 0x0A;

// A digit position holds a digit, or a character of the overload sign "?0:?".
bool digitChar(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || c == '?' || c == ':';
}

// Whether byte i (0-based) can stand where it is in a frame.
bool fits(std::size_t i, std::uint8_t c)
{
    switch (i) {
    case 0:
        return c == '+' || c == '-';
    case 1:
    case 2:
    case 3:
    case 4:
        return digitChar(c);
    case 5:
        return c == ' ';
    case 6:
        return c == '0' || c == '1' || c == '2' || c == '4';
    case 7:
        return (c & 0xC0) == 0; // its two top bits are never set
    case 12:
        return c == Cr;
    case 13:
        return c == Lf;
    default:
        return true;
    }
}

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), Size);
    for (std::size_t i = 0; i < seen; ++i) {
        if (!fits(i, bytes[i]))
            return {FrameScan::NoFrameHere};
    }
    if (seen < Size)
        return {FrameScan::NeedMore};
    return {FrameScan::Frame, std::uint8_t(Size)};
}

int decimalsFor(std::uint8_t pointCode)
{
    switch (pointCode) {
    case '1':
        return 3;
    case '2':
        return 2;
    case '4':
        return 1;
    default:
        return 0;
    }
}

ModeIndex modeOf(std::span<const std::uint8_t> f)
{
    const bool ac = lit(f, Ac);
    const bool milli = lit(f, Milli);
    const bool micro = lit(f, Micro);
    const bool kilo = lit(f, Kilo);
    const bool mega = lit(f, Mega);
    // Continuity lights the ohm sign and diode the volt sign: they decide first.
    if (lit(f, Beep))
        return Mode::SecondOhm;
    if (lit(f, Diode))
        return Mode::Diode;
    if (lit(f, Hfe))
        return Mode::TransistorGain;
    if (lit(f, Percent))
        return Mode::Duty;
    if (lit(f, Volt)) {
        if (ac)
            return milli ? Mode::AcMillivolt : Mode::AcVolt;
        return milli ? Mode::DcMillivolt : Mode::DcVolt;
    }
    if (lit(f, Ampere)) {
        if (ac)
            return milli ? Mode::AcMilliampere : micro ? Mode::AcMicroampere : Mode::AcAmpere;
        return milli ? Mode::DcMilliampere : micro ? Mode::DcMicroampere : Mode::DcAmpere;
    }
    if (lit(f, Ohm))
        return kilo ? Mode::Kiloohm : mega ? Mode::Megohm : Mode::Ohm;
    if (lit(f, Farad))
        return lit(f, Nano) ? Mode::Nanofarad
               : micro      ? Mode::Microfarad
               : milli      ? Mode::Millifarad
                            : Mode::None;
    if (lit(f, Hertz))
        return kilo ? Mode::Kilohertz : mega ? Mode::Megahertz : Mode::Hertz;
    if (lit(f, Celsius))
        return Mode::Celsius;
    if (lit(f, Fahrenheit))
        return Mode::Fahrenheit;
    return Mode::None;
}

// Marks no meter lights together: two units, two prefixes, AC with DC. Such a
// frame was damaged on the way, however well it is framed.
bool marksContradict(std::span<const std::uint8_t> f)
{
    constexpr std::uint8_t Units = 0xFF;      // byte 11: one unit at most
    constexpr std::uint8_t Prefixes10 = 0xF0; // byte 10: µ m k M
    const int units = std::popcount(std::uint8_t(f[10] & Units));
    const int prefixes = std::popcount(std::uint8_t(f[9] & Prefixes10)) + (lit(f, Nano) ? 1 : 0);
    return units > 1 || prefixes > 1 || (lit(f, Ac) && lit(f, Dc));
}

bool overloadSign(std::span<const std::uint8_t> f)
{
    return f[1] == '?' && f[2] == '0' && f[3] == ':' && f[4] == '?';
}

std::optional<MeterReading> read(std::span<const std::uint8_t> frame)
{
    if (frame.size() != Size || scan(frame).scan != FrameScan::Frame || marksContradict(frame))
        return std::nullopt;
    MeterReading reading;
    reading.mode = modeOf(frame);
    const bool negative = frame[0] == '-';
    if (overloadSign(frame)) {
        reading.value = negative ? NegativeOverloadValue : OverloadValue;
        return reading;
    }
    int count = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        if (frame[i] < '0' || frame[i] > '9')
            return std::nullopt; // a stray '?' or ':' outside the overload sign
        count = count * 10 + (frame[i] - '0');
    }
    reading.decimals = std::uint8_t(decimalsFor(frame[6]));
    reading.value = countValue(negative ? -count : count, reading.decimals);
    return reading;
}

LcdDisplay display(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    lcd.digitCount = 4;
    if (frame.size() != Size)
        return lcd;
    for (std::size_t i = 1; i <= 4; ++i) {
        const std::uint8_t c = frame[i];
        // The overload sign shows as " 0L ".
        lcd.digits[i - 1] = c >= '0' && c <= '9' ? char(c) : c == ':' ? 'L' : ' ';
    }
    lcd.minus = frame[0] == '-';
    const int decimals = decimalsFor(frame[6]);
    lcd.decimalPoint = decimals == 0 ? 0 : std::uint8_t(4 - decimals);
    const std::pair<Bit, Annunciator> marks[] = {
        {Auto, Annunciator::Auto},       {Dc, Annunciator::DC},
        {Ac, Annunciator::AC},           {Rel, Annunciator::Rel},
        {Hold, Annunciator::Hold},       {Max, Annunciator::Max},
        {Min, Annunciator::Min},         {Battery, Annunciator::Battery},
        {Nano, Annunciator::Nano},       {Micro, Annunciator::Micro},
        {Milli, Annunciator::Milli},     {Kilo, Annunciator::Kilo},
        {Mega, Annunciator::Mega},       {Beep, Annunciator::Sound},
        {Diode, Annunciator::Diode},     {Percent, Annunciator::Percent},
        {Volt, Annunciator::Volt},       {Ampere, Annunciator::Ampere},
        {Ohm, Annunciator::Ohm},         {Hfe, Annunciator::HFE},
        {Hertz, Annunciator::Hertz},     {Farad, Annunciator::Farad},
        {Celsius, Annunciator::Celsius}, {Fahrenheit, Annunciator::Fahrenheit},
    };
    for (const auto& [bit, mark] : marks) {
        if (lit(frame, bit))
            lcd.with(mark);
    }
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Fs9922,
    "fs9922",
    "14-byte ASCII frames with mark bytes",
    LineSettings{2400, 8, Parity::None, 1, true, false},
    Bauds,
    std::uint8_t(Size),
    4,
    false,
    {},
    std::chrono::milliseconds(0),
    std::chrono::milliseconds(1000),
    scan,
    read,
    display,
};

} // namespace

const ProtocolFamily& fs9922Family()
{
    return Family;
}
