// Meters that answer a request: the host sends 'D', the meter answers 14 ASCII
// characters at 7N2: a two-letter function ("DC", "AC", "OH", ...), a 7-character
// value (sign, digits and point, or an overload such as "  O.L"), a 4-character
// unit ("mV", "kOhm", "Hz", padded with spaces) and CR. These meters run at 600
// to 9600 baud; 1200 is the speed most of them use. The cable takes its power
// from DTR high and RTS low.

#include "core/meter/families/families.h"
#include "core/meter/scaled_count.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::size_t Size = 14;
constexpr std::size_t ValueAt = 2;
constexpr std::size_t ValueSize = 7;
constexpr std::size_t UnitAt = 9;
constexpr std::size_t UnitSize = 4;
constexpr std::uint8_t CR = 0x0D;
constexpr int MaxDigits = 5;
constexpr std::array<std::int32_t, 5> Bauds{1200, 600, 2400, 4800, 9600};
constexpr std::array<std::uint8_t, 1> Request{'D'};

// Read at 8N1, the first stop bit of 7N2 arrives as bit 7: only seven bits count.
char charOf(std::uint8_t byte)
{
    return char(byte & 0x7F);
}

bool isPrintable(char c)
{
    return c >= 0x20 && c < 0x7F;
}

// An answer's characters.
using Text = std::array<char, Size>;

Text textOf(std::span<const std::uint8_t> frame)
{
    Text text{};
    for (std::size_t i = 0; i < Size && i < frame.size(); ++i)
        text[i] = charOf(frame[i]);
    return text;
}

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), Size);
    for (std::size_t i = 0; i < seen; ++i) {
        const char c = charOf(bytes[i]);
        const bool fits = i + 1 < Size ? isPrintable(c) : c == CR;
        if (!fits)
            return {FrameScan::NoFrameHere};
    }
    if (seen < Size)
        return {FrameScan::NeedMore};
    return {FrameScan::Frame, std::uint8_t(Size)};
}

std::string_view field(const Text& answer, std::size_t at, std::size_t size)
{
    std::string_view text(answer.data() + at, size);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

struct Unit {
    std::string_view function;
    std::string_view unit;
    ModeIndex mode;
};

// The function letters and unit each of our functions answers with.
constexpr std::array<Unit, 22> Units{{
    {"DC", "V", Mode::DcVolt},         {"DC", "mV", Mode::DcMillivolt},
    {"DC", "A", Mode::DcAmpere},       {"DC", "mA", Mode::DcMilliampere},
    {"DC", "uA", Mode::DcMicroampere}, {"AC", "V", Mode::AcVolt},
    {"AC", "mV", Mode::AcMillivolt},   {"AC", "A", Mode::AcAmpere},
    {"AC", "mA", Mode::AcMilliampere}, {"AC", "uA", Mode::AcMicroampere},
    {"OH", "Ohm", Mode::Ohm},          {"OH", "kOhm", Mode::Kiloohm},
    {"OH", "MOhm", Mode::Megohm},      {"DI", "V", Mode::Diode},
    {"FR", "Hz", Mode::Hertz},         {"FR", "kHz", Mode::Kilohertz},
    {"FR", "MHz", Mode::Megahertz},    {"CA", "nF", Mode::Nanofarad},
    {"CA", "uF", Mode::Microfarad},    {"CA", "mF", Mode::Millifarad},
    {"TE", "C", Mode::Celsius},        {"TE", "F", Mode::Fahrenheit},
}};

ModeIndex modeOf(const Text& frame)
{
    const std::string_view function(frame.data(), 2);
    const std::string_view unit = field(frame, UnitAt, UnitSize);
    for (const Unit& u : Units) {
        if (u.function == function && u.unit == unit)
            return u.mode;
    }
    return Mode::None;
}

// The value field read as the display shows it.
struct Shown {
    bool minus = false;
    bool overload = false;
    int digits = 0;
    std::int64_t count = 0;
    int decimals = 0;
    std::array<char, MaxDigits> chars{};
};

std::optional<Shown> shownOf(const Text& frame)
{
    std::string_view text = field(frame, ValueAt, ValueSize);
    Shown shown;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        shown.minus = text.front() == '-';
        text.remove_prefix(1);
    }
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        const bool overloadMark = c == 'O' || c == 'L';
        if ((!digit && !overloadMark) || shown.digits == MaxDigits)
            return std::nullopt;
        shown.overload = shown.overload || overloadMark;
        shown.chars[std::size_t(shown.digits++)] = c == 'O' ? '0' : c;
        if (digit)
            shown.count = shown.count * 10 + (c - '0');
        if (point)
            ++shown.decimals;
    }
    if (shown.digits == 0 || shown.decimals > 4)
        return std::nullopt;
    return shown;
}

std::optional<MeterReading> read(std::span<const std::uint8_t> frame)
{
    if (frame.size() != Size || scan(frame).scan != FrameScan::Frame)
        return std::nullopt;
    const Text text = textOf(frame);
    const ModeIndex mode = modeOf(text);
    const std::optional<Shown> shown = shownOf(text);
    if (mode == Mode::None || !shown)
        return std::nullopt;
    const auto decimals = std::uint8_t(shown->decimals);
    if (shown->overload)
        return MeterReading{shown->minus ? NegativeOverloadValue : OverloadValue, decimals, mode};
    const double value = countValue(shown->count, decimals);
    return MeterReading{shown->minus ? -value : value, decimals, mode};
}

void markUnit(LcdDisplay& lcd, const Text& frame, ModeIndex mode)
{
    using A = Annunciator;
    const std::string_view function(frame.data(), 2);
    if (function == "AC")
        lcd.with(A::AC);
    if (function == "DC")
        lcd.with(A::DC);
    if (mode == Mode::Diode)
        lcd.with(A::Diode);
    if (mode == Mode::Celsius)
        lcd.with(A::Celsius);
    if (mode == Mode::Fahrenheit)
        lcd.with(A::Fahrenheit);
    if (mode == Mode::Celsius || mode == Mode::Fahrenheit)
        return;
    const std::string_view unit = field(frame, UnitAt, UnitSize);
    if (unit.empty())
        return;
    switch (unit.front()) {
    case 'm':
        lcd.with(A::Milli);
        break;
    case 'u':
        lcd.with(A::Micro);
        break;
    case 'n':
        lcd.with(A::Nano);
        break;
    case 'k':
        lcd.with(A::Kilo);
        break;
    case 'M':
        lcd.with(A::Mega);
        break;
    default:
        break;
    }
    switch (unit.back()) {
    case 'V':
        lcd.with(A::Volt);
        break;
    case 'A':
        lcd.with(A::Ampere);
        break;
    case 'm':
        lcd.with(A::Ohm);
        break;
    case 'z':
        lcd.with(A::Hertz);
        break;
    case 'F':
        lcd.with(A::Farad);
        break;
    default:
        break;
    }
}

LcdDisplay display(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    if (frame.size() != Size)
        return lcd;
    const Text text = textOf(frame);
    const std::optional<Shown> shown = shownOf(text);
    if (!shown)
        return lcd;
    // Right-aligned in four places, or five when the value has five digits.
    lcd.digitCount = std::uint8_t(std::max(4, shown->digits));
    const int blank = lcd.digitCount - shown->digits;
    for (int i = 0; i < shown->digits; ++i)
        lcd.digits[std::size_t(blank + i)] = shown->chars[std::size_t(i)];
    lcd.minus = shown->minus;
    if (shown->decimals > 0)
        lcd.decimalPoint = std::uint8_t(lcd.digitCount - shown->decimals);
    markUnit(lcd, text, modeOf(text));
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Ascii14Polled,
    "ascii14-polled",
    "14-byte ASCII answers to the request 'D'",
    LineSettings{1200, 7, Parity::None, 2, true, false},
    Bauds,
    std::uint8_t(Size),
    std::uint8_t(MaxDigits),
    true,
    Request,
    // The display changes two or three times a second; a reading a second is the
    // recorder's pace, and leaves a 600-baud meter the quarter second its answer takes.
    std::chrono::milliseconds(1000),
    // One answer each poll; a meter that has not answered two polls is silent.
    std::chrono::milliseconds(2000),
    scan,
    read,
    display,
};

} // namespace

const ProtocolFamily& ascii14PolledFamily()
{
    return Family;
}
