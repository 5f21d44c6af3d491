// 11 ASCII characters at 2400 7O1: five digits, a range, a function, an AC/DC
// character, an auto/manual/sign character, CR LF. Every character before CR LF
// is 0x30 plus four bits. The meter shows 40000 counts; a ':' as fifth digit
// means it runs in its four-digit mode, with the last position blank. The cable
// takes its power from DTR high and RTS low.

#include "core/meter/families/families.h"
#include "core/meter/scaled_count.h"
#include "core/meter/unit_marks.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t Size = 11;
constexpr std::size_t DigitCount = 5;
constexpr std::size_t RangeAt = 5;
constexpr std::size_t FunctionAt = 6;
constexpr std::size_t CouplingAt = 7;
constexpr std::size_t StateAt = 8;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::array<std::int32_t, 1> Bauds{2400};

// The AC/DC character.
constexpr int AcFlag = 0x1;
constexpr int DutyFlag = 0x4; // the Hz/duty function shows duty cycle
// The auto/manual/sign character. In the Hz/duty function the sign flag says
// duty cycle instead: a frequency or a duty is never negative.
constexpr int AutoFlag = 0x1;
constexpr int ManualFlag = 0x2;
constexpr int MinusFlag = 0x4;

constexpr std::array<std::uint8_t, DigitCount> OverloadDigits{':', ':', '0', '<', ':'};
// What the display shows below the lowest range: read as out of range too.
constexpr std::array<std::uint8_t, DigitCount> UnderloadDigits{':', '<', '0', ':', ':'};
constexpr std::uint8_t BlankDigit = ':';

std::uint8_t charAt(std::span<const std::uint8_t> frame, std::size_t i)
{
    return frame[i] & 0x7F; // bit 7 is the parity bit
}

int nibbleAt(std::span<const std::uint8_t> frame, std::size_t i)
{
    return charAt(frame, i) & 0x0F;
}

bool isNibbleChar(std::uint8_t c)
{
    return (c & 0xF0) == 0x30;
}

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), Size);
    for (std::size_t i = 0; i < seen; ++i) {
        const std::uint8_t c = bytes[i] & 0x7F;
        const bool fits = i < Size - 2 ? isNibbleChar(c) : c == (i == Size - 2 ? CR : LF);
        if (!fits)
            return {FrameScan::NoFrameHere};
    }
    if (seen < Size)
        return {FrameScan::NeedMore};
    return {FrameScan::Frame, std::uint8_t(Size)};
}

struct Range {
    ModeIndex mode;
    std::uint8_t decimals; // with all five digits shown
};

// The function character's 16 codes.
enum Function : int {
    AcMillivolts,
    DcVolts,
    AcVolts,
    DcMillivolts,
    Ohms,
    Farads,
    Celsius,
    Microamperes,
    Milliamperes,
    Amperes,
    Continuity,
    DiodeTest,
    HertzOrDuty,
    Fahrenheit,
    Watts,
    LoopCurrent,
};

// Each function's ranges by range code: the unit and where the point sits.
// An empty mode marks a code the function does not use.
using RangeTable = std::array<Range, 8>;
constexpr Range No{Mode::None, 0};

constexpr RangeTable rangesOf(int function)
{
    switch (function) {
    case AcMillivolts:
        return {{{Mode::AcMillivolt, 2}, No, No, No, No, No, No, No}};
    case DcMillivolts:
        return {{{Mode::DcMillivolt, 2}, No, No, No, No, No, No, No}};
    case DcVolts:
        return {{No,
                 {Mode::DcVolt, 4},
                 {Mode::DcVolt, 3},
                 {Mode::DcVolt, 2},
                 {Mode::DcVolt, 1},
                 No,
                 No,
                 No}};
    case AcVolts:
        return {{No,
                 {Mode::AcVolt, 4},
                 {Mode::AcVolt, 3},
                 {Mode::AcVolt, 2},
                 {Mode::AcVolt, 1},
                 No,
                 No,
                 No}};
    case Ohms:
        return {{No,
                 {Mode::Ohm, 2},
                 {Mode::Kiloohm, 4},
                 {Mode::Kiloohm, 3},
                 {Mode::Kiloohm, 2},
                 {Mode::Megohm, 4},
                 {Mode::Megohm, 3},
                 No}};
    case Farads:
        return {{No,
                 {Mode::Nanofarad, 3},
                 {Mode::Nanofarad, 2},
                 {Mode::Microfarad, 4},
                 {Mode::Microfarad, 3},
                 {Mode::Microfarad, 2},
                 {Mode::Millifarad, 4},
                 {Mode::Millifarad, 3}}};
    case Celsius:
        return {{{Mode::Celsius, 1}, No, No, No, No, No, No, No}};
    case Fahrenheit:
        return {{{Mode::Fahrenheit, 1}, No, No, No, No, No, No, No}};
    case Microamperes:
        return {{{Mode::DcMicroampere, 2}, {Mode::DcMicroampere, 1}, No, No, No, No, No, No}};
    case Milliamperes:
        return {{{Mode::DcMilliampere, 3}, {Mode::DcMilliampere, 2}, No, No, No, No, No, No}};
    case Amperes: // one fixed range, code 1
        return {{No, {Mode::DcAmpere, 3}, No, No, No, No, No, No}};
    case Continuity:
        return {{{Mode::SecondOhm, 2}, No, No, No, No, No, No, No}};
    case DiodeTest:
        return {{{Mode::Diode, 4}, No, No, No, No, No, No, No}};
    case HertzOrDuty:
        return {{{Mode::Hertz, 2},
                 {Mode::Kilohertz, 4},
                 {Mode::Kilohertz, 3},
                 {Mode::Kilohertz, 2},
                 {Mode::Megahertz, 4},
                 {Mode::Megahertz, 3},
                 {Mode::Megahertz, 2},
                 No}};
    case Watts:
        return {
            {{Mode::Watt, 4}, {Mode::Watt, 3}, {Mode::Watt, 2}, {Mode::Watt, 1}, No, No, No, No}};
    case LoopCurrent:
        return {{{Mode::LoopPercent, 2}, No, No, No, No, No, No, No}};
    }
    return {};
}

ModeIndex alternatingCurrent(ModeIndex dc)
{
    switch (dc) {
    case Mode::DcMicroampere:
        return Mode::AcMicroampere;
    case Mode::DcMilliampere:
        return Mode::AcMilliampere;
    case Mode::DcAmpere:
        return Mode::AcAmpere;
    default:
        return dc;
    }
}

// The range the frame's function and range characters name; none for a code
// the function does not use.
std::optional<Range> rangeOf(std::span<const std::uint8_t> frame)
{
    const int function = nibbleAt(frame, FunctionAt);
    const int code = nibbleAt(frame, RangeAt);
    const RangeTable table = rangesOf(function);
    if (code >= int(table.size()) || table[std::size_t(code)].mode == Mode::None)
        return std::nullopt;
    Range range = table[std::size_t(code)];
    const int coupling = nibbleAt(frame, CouplingAt);
    if ((coupling & AcFlag) != 0)
        range.mode = alternatingCurrent(range.mode);
    const bool dutyFlag = (coupling & DutyFlag) != 0 || (nibbleAt(frame, StateAt) & MinusFlag) != 0;
    if (function == HertzOrDuty && dutyFlag)
        range = {Mode::Duty, 2};
    return range;
}

// The sign flag, where it is one (not in the Hz/duty function).
bool isNegative(std::span<const std::uint8_t> frame)
{
    return nibbleAt(frame, FunctionAt) != HertzOrDuty &&
           (nibbleAt(frame, StateAt) & MinusFlag) != 0;
}

bool shows(std::span<const std::uint8_t> frame, const std::array<std::uint8_t, DigitCount>& digits)
{
    for (std::size_t i = 0; i < DigitCount; ++i) {
        if (charAt(frame, i) != digits[i])
            return false;
    }
    return true;
}

bool isOverload(std::span<const std::uint8_t> frame)
{
    return shows(frame, OverloadDigits) || shows(frame, UnderloadDigits);
}

std::optional<MeterReading> read(std::span<const std::uint8_t> frame)
{
    if (frame.size() != Size || scan(frame).scan != FrameScan::Frame)
        return std::nullopt;
    // Auto and manual at once is no state the meter is in: the frame was damaged.
    const int state = nibbleAt(frame, StateAt);
    if ((state & AutoFlag) != 0 && (state & ManualFlag) != 0)
        return std::nullopt;
    const std::optional<Range> range = rangeOf(frame);
    if (!range)
        return std::nullopt;
    const bool minus = isNegative(frame);
    if (isOverload(frame))
        return MeterReading{minus ? NegativeOverloadValue : OverloadValue, range->decimals,
                            range->mode};

    const bool fourDigits = charAt(frame, DigitCount - 1) == BlankDigit;
    const std::size_t shown = fourDigits ? DigitCount - 1 : DigitCount;
    std::int64_t count = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t c = charAt(frame, i);
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    // The four-digit mode drops the last digit, and with it one decimal.
    int decimals = range->decimals;
    if (fourDigits) {
        if (decimals > 0)
            --decimals;
        else
            count *= 10;
    }
    const double value = countValue(count, decimals);
    return MeterReading{minus ? -value : value, std::uint8_t(decimals), range->mode};
}

bool isAlternating(ModeIndex mode)
{
    return mode == Mode::AcVolt || mode == Mode::AcMillivolt || mode == Mode::AcMicroampere ||
           mode == Mode::AcMilliampere || mode == Mode::AcAmpere;
}

bool isDirect(ModeIndex mode)
{
    return mode == Mode::DcVolt || mode == Mode::DcMillivolt || mode == Mode::DcMicroampere ||
           mode == Mode::DcMilliampere || mode == Mode::DcAmpere;
}

char shownChar(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return char(c);
    if (c == '<')
        return 'L'; // as in " 0L " (over) and " L0 " (under)
    return ' ';
}

LcdDisplay display(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    lcd.digitCount = DigitCount;
    if (frame.size() != Size)
        return lcd;
    for (std::size_t i = 0; i < DigitCount; ++i)
        lcd.digits[i] = shownChar(charAt(frame, i));
    const int state = nibbleAt(frame, StateAt);
    lcd.minus = isNegative(frame);
    if ((state & AutoFlag) != 0)
        lcd.with(Annunciator::Auto);
    if (const std::optional<Range> range = rangeOf(frame)) {
        if (range->decimals > 0)
            lcd.decimalPoint = std::uint8_t(DigitCount - range->decimals);
        markUnitOf(lcd, range->mode);
        if (isAlternating(range->mode))
            lcd.with(Annunciator::AC);
        if (isDirect(range->mode))
            lcd.with(Annunciator::DC);
    }
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Ascii11,
    "ascii11",
    "11-byte ASCII frames, five digits",
    LineSettings{2400, 7, Parity::Odd, 1, true, false},
    Bauds,
    std::uint8_t(Size),
    std::uint8_t(DigitCount),
    false,
    {},
    std::chrono::milliseconds(0),
    // A frame about every 0.8 s, up to 1.4 s while measuring capacitance.
    std::chrono::milliseconds(2000),
    scan,
    read,
    display,
};

} // namespace

const ProtocolFamily& ascii11Family()
{
    return Family;
}
