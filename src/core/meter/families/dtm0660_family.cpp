// 15 bytes of LCD segments at 2400 8N1: byte n carries n (1..15) in its high
// nibble and four segments in its low one, wired otherwise than the 14-byte
// family. Its cable takes power from DTR high and RTS low.
//
// Bits of each low nibble (8 4 2 1):
//   byte 1            RS232  AUTO  DC    AC
//   byte 2k (digit k) a      f     e     minus (k = 1) / point before digit k
//   byte 2k + 1       b      g     c     d
//   byte 10           diode  k     n     µ
//   byte 11           beep   M     %     m
//   byte 12           HOLD   REL   Ω     F
//   byte 13           BAT    Hz    V     A
//   byte 14           (two marks of the maker's own) °C  °F
//   byte 15           MAX    MAX/MIN     MIN   auto power-off

#include "core/meter/families/families.h"
#include "core/meter/scaled_count.h"

#include <algorithm>

namespace {

constexpr std::size_t Size = 15;
constexpr std::array<std::int32_t, 1> Bauds{2400};

struct Bit {
    int byte; // 1..15
    std::uint8_t mask;
};

bool lit(std::span<const std::uint8_t> frame, Bit bit)
{
    return (frame[std::size_t(bit.byte - 1)] & bit.mask) != 0;
}

constexpr Bit Ac{1, 0x1}, Dc{1, 0x2}, Auto{1, 0x4}, Rs232{1, 0x8};
constexpr Bit Minus{2, 0x1};
constexpr Bit Micro{10, 0x1}, Nano{10, 0x2}, Kilo{10, 0x4}, Diode{10, 0x8};
constexpr Bit Milli{11, 0x1}, Percent{11, 0x2}, Mega{11, 0x4}, Beep{11, 0x8};
constexpr Bit Farad{12, 0x1}, Ohm{12, 0x2}, Rel{12, 0x4}, Hold{12, 0x8};
constexpr Bit Ampere{13, 0x1}, Volt{13, 0x2}, Hertz{13, 0x4}, Battery{13, 0x8};
constexpr Bit Fahrenheit{14, 0x1}, Celsius{14, 0x2};
constexpr Bit Min{15, 0x2}, Max{15, 0x8};

// The point after digit k (1..3) shares the first byte of digit k + 1.
constexpr Bit pointAfter(int k)
{
    return {2 * (k + 1), 0x1};
}

// Digit k's seven segments as one code: a f e from its first byte above b g c d.
std::uint8_t digitCode(std::span<const std::uint8_t> frame, int k)
{
    const std::uint8_t first = frame[std::size_t(2 * k - 1)];
    const std::uint8_t second = frame[std::size_t(2 * k)];
    return std::uint8_t(((first & 0xE) << 3) | (second & 0xF));
}

constexpr std::uint8_t codeOf(std::string_view segments)
{
    std::uint8_t code = 0;
    for (const char s : segments)
        code |= std::uint8_t(1u << std::string_view("dcgbefa").find(s));
    return code;
}

constexpr std::array<std::uint8_t, 10> DigitCodes = {
    codeOf("abcdef"), codeOf("bc"),     codeOf("abdeg"), codeOf("abcdg"),   codeOf("bcfg"),
    codeOf("acdfg"),  codeOf("acdefg"), codeOf("abc"),   codeOf("abcdefg"), codeOf("abcdfg"),
};
constexpr std::uint8_t BlankCode = 0;
constexpr std::uint8_t LetterLCode = codeOf("def");
constexpr std::uint8_t DashCode = codeOf("g");

int digitOf(std::uint8_t code)
{
    const auto* at = std::find(DigitCodes.begin(), DigitCodes.end(), code);
    return at == DigitCodes.end() ? -1 : int(at - DigitCodes.begin());
}

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), Size);
    for (std::size_t i = 0; i < seen; ++i) {
        if (positionOf(bytes[i]) != int(i + 1))
            return {FrameScan::NoFrameHere};
    }
    if (seen < Size)
        return {FrameScan::NeedMore};
    return {FrameScan::Frame, std::uint8_t(Size)};
}

ModeIndex modeOf(std::span<const std::uint8_t> f)
{
    const bool ac = lit(f, Ac);
    const bool milli = lit(f, Milli);
    const bool micro = lit(f, Micro);
    const bool kilo = lit(f, Kilo);
    const bool mega = lit(f, Mega);
    // Continuity and diode light a unit too (the ohm, the volt): they decide first.
    if (lit(f, Beep))
        return Mode::SecondOhm;
    if (lit(f, Diode))
        return Mode::Diode;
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
    if (lit(f, Percent))
        return Mode::Duty;
    if (lit(f, Hertz))
        return kilo ? Mode::Kilohertz : mega ? Mode::Megahertz : Mode::Hertz;
    if (lit(f, Celsius))
        return Mode::Celsius;
    if (lit(f, Fahrenheit))
        return Mode::Fahrenheit;
    return Mode::None;
}

// A frame the meter never sends: without its RS232 mark (it lights that mark in
// every frame it sends), or with marks it never lights together (two units, two
// prefixes, AC with DC). Such a frame was damaged on the way.
bool implausible(std::span<const std::uint8_t> f)
{
    int units = 0;
    for (const Bit unit : {Volt, Ampere, Ohm, Farad, Hertz, Celsius, Fahrenheit})
        units += lit(f, unit) ? 1 : 0;
    int prefixes = 0;
    for (const Bit prefix : {Nano, Micro, Milli, Kilo, Mega})
        prefixes += lit(f, prefix) ? 1 : 0;
    return !lit(f, Rs232) || units > 1 || prefixes > 1 || (lit(f, Ac) && lit(f, Dc));
}

std::optional<MeterReading> read(std::span<const std::uint8_t> frame)
{
    if (scan(frame).scan != FrameScan::Frame || frame.size() != Size || implausible(frame))
        return std::nullopt;
    MeterReading reading;
    reading.mode = modeOf(frame);
    const bool negative = lit(frame, Minus);

    bool number = true;
    int count = 0;
    for (int k = 1; k <= 4; ++k) {
        const std::uint8_t code = digitCode(frame, k);
        const int digit = digitOf(code);
        if (digit >= 0) {
            count = count * 10 + digit;
            continue;
        }
        // Noise made a pattern the meter never shows: no reading at all.
        if (code != BlankCode && code != LetterLCode)
            return std::nullopt;
        number = false; // " 0L " and blanks: the display shows no number
    }
    int points = 0;
    for (int k = 1; k <= 3; ++k) {
        if (lit(frame, pointAfter(k))) {
            ++points;
            reading.decimals = std::uint8_t(4 - k);
        }
    }
    if (!number || points > 1) {
        reading.value = negative ? NegativeOverloadValue : OverloadValue;
        reading.decimals = 0;
        return reading;
    }
    reading.value = countValue(negative ? -count : count, reading.decimals);
    return reading;
}

char charOf(std::uint8_t code)
{
    const int digit = digitOf(code);
    if (digit >= 0)
        return char('0' + digit);
    if (code == LetterLCode)
        return 'L';
    if (code == DashCode)
        return '-';
    return ' ';
}

LcdDisplay display(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    lcd.digitCount = 4;
    if (frame.size() != Size)
        return lcd;
    for (int k = 1; k <= 4; ++k)
        lcd.digits[std::size_t(k - 1)] = charOf(digitCode(frame, k));
    lcd.minus = lit(frame, Minus);
    for (int k = 1; k <= 3; ++k) {
        if (lit(frame, pointAfter(k)))
            lcd.decimalPoint = std::uint8_t(k);
    }
    const std::pair<Bit, Annunciator> marks[] = {
        {Ac, Annunciator::AC},
        {Dc, Annunciator::DC},
        {Auto, Annunciator::Auto},
        {Rs232, Annunciator::Link},
        {Micro, Annunciator::Micro},
        {Nano, Annunciator::Nano},
        {Kilo, Annunciator::Kilo},
        {Diode, Annunciator::Diode},
        {Milli, Annunciator::Milli},
        {Percent, Annunciator::Percent},
        {Mega, Annunciator::Mega},
        {Beep, Annunciator::Sound},
        {Farad, Annunciator::Farad},
        {Ohm, Annunciator::Ohm},
        {Rel, Annunciator::Rel},
        {Hold, Annunciator::Hold},
        {Ampere, Annunciator::Ampere},
        {Volt, Annunciator::Volt},
        {Hertz, Annunciator::Hertz},
        {Battery, Annunciator::Battery},
        {Fahrenheit, Annunciator::Fahrenheit},
        {Celsius, Annunciator::Celsius},
        {Min, Annunciator::Min},
        {Max, Annunciator::Max},
    };
    for (const auto& [bit, mark] : marks) {
        if (lit(frame, bit))
            lcd.with(mark);
    }
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Dtm0660,
    "dtm0660",
    "15-byte LCD segment frames",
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

const ProtocolFamily& dtm0660Family()
{
    return Family;
}
