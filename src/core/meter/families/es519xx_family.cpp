// The ES519xx chips' frames at 7O1, in two forms told apart by where CR LF sits:
// - 14 characters at 19200: range, five digits, function, status, four option
//   characters, CR LF (22000 counts);
// - 11 characters at 2400: range, four digits, function, status, two option
//   characters, CR LF (4000 counts), each packet sent twice back to back.
// Every character before CR LF is 0x30 plus four bits. The doubled packet is
// taken as one frame of 22 bytes: one packet, one reading, and the copy is
// what tells this form from the 11-character ASCII family at the same speed.
// The cable takes its power from DTR high and RTS low.

#include "core/meter/families/families.h"
#include "core/meter/scaled_count.h"
#include "core/meter/unit_marks.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::size_t LongSize = 14;
constexpr std::size_t ShortSize = 11;
constexpr std::size_t DoubledSize = 2 * ShortSize;
constexpr std::array<std::int32_t, 2> Bauds{19200, 2400};

// Status bits.
constexpr int Overload = 0x1;
constexpr int Battery = 0x2;
constexpr int Minus = 0x4;
constexpr int Judge = 0x8; // duty in the 14-character form; RPM (not frequency) in the 11

// The option character with DC, AC and AUTO: the third of four, the second of two.
constexpr int DcFlag = 0x8;
constexpr int AcFlag = 0x4;
constexpr int AutoFlag = 0x2;
// In the 14-character form: a voltage or current function measures the
// frequency of its signal instead.
constexpr int VoltAmpereHertzFlag = 0x1;
// The 14-character form's other options.
constexpr int MaxFlag = 0x8; // option 1
constexpr int MinFlag = 0x4;
constexpr int RelFlag = 0x2;
constexpr int UnderloadFlag = 0x8; // option 2
constexpr int PeakMaxFlag = 0x4;
constexpr int PeakMinFlag = 0x2;
constexpr int HoldFlag = 0x2; // option 4

std::uint8_t charOf(std::uint8_t byte)
{
    return byte & 0x7F; // bit 7 is the parity bit
}

bool isNibbleChar(std::uint8_t c)
{
    return (c & 0xF0) == 0x30;
}

bool isDigitChar(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Where a form keeps its fields.
struct Form {
    std::size_t size; // one packet, CR LF included
    std::size_t digits;
    std::size_t functionAt;
    std::size_t statusAt;
    std::size_t couplingAt; // the option with DC, AC and AUTO
    bool doubled;
};
constexpr Form Long{LongSize, 5, 6, 7, 10, false};
constexpr Form Short{ShortSize, 4, 5, 6, 8, true};

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), LongSize);
    for (std::size_t i = 0; i < seen; ++i) {
        const std::uint8_t c = charOf(bytes[i]);
        if (c != CR) {
            if (!isNibbleChar(c))
                return {FrameScan::NoFrameHere};
            continue;
        }
        const Form& form = i + 2 == LongSize ? Long : Short;
        if (i + 2 != form.size)
            return {FrameScan::NoFrameHere};
        for (std::size_t d = 1; d <= form.digits; ++d) {
            if (!isDigitChar(charOf(bytes[d])))
                return {FrameScan::NoFrameHere};
        }
        if (bytes.size() <= i + 1)
            return {FrameScan::NeedMore};
        if (charOf(bytes[i + 1]) != LF)
            return {FrameScan::NoFrameHere};
        if (!form.doubled)
            return {FrameScan::Frame, std::uint8_t(form.size)};
        // The copy follows at once; anything else is no packet of this form.
        for (std::size_t k = 0; k < form.size; ++k) {
            if (bytes.size() <= form.size + k)
                return {FrameScan::NeedMore};
            if (charOf(bytes[form.size + k]) != charOf(bytes[k]))
                return {FrameScan::NoFrameHere};
        }
        return {FrameScan::Frame, std::uint8_t(DoubledSize)};
    }
    return {seen < LongSize ? FrameScan::NeedMore : FrameScan::NoFrameHere};
}

enum Function : int {
    FixedAmperes = 0x0,
    DiodeTest = 0x1,
    Frequency = 0x2,
    Ohms = 0x3,
    Temperature = 0x4,
    Continuity = 0x5,
    Capacitance = 0x6,
    ManualAmperes = 0x9,
    Voltage = 0xB,
    Microamperes = 0xD,
    Adapter = 0xE,
    Milliamperes = 0xF,
};

struct Range {
    ModeIndex mode;
    std::uint8_t decimals;
};
using RangeTable = std::array<Range, 8>;
constexpr Range No{Mode::None, 0};

// Each function's ranges by range code, with five digits (22000 counts).
constexpr RangeTable longRanges(int function)
{
    switch (function) {
    case Voltage:
        return {{{Mode::DcVolt, 4},
                 {Mode::DcVolt, 3},
                 {Mode::DcVolt, 2},
                 {Mode::DcVolt, 1},
                 {Mode::DcMillivolt, 2},
                 No,
                 No,
                 No}};
    case Microamperes:
        return {{{Mode::DcMicroampere, 2}, {Mode::DcMicroampere, 1}, No, No, No, No, No, No}};
    case Milliamperes:
        return {{{Mode::DcMilliampere, 3}, {Mode::DcMilliampere, 2}, No, No, No, No, No, No}};
    case FixedAmperes:
        return {{{Mode::DcAmpere, 3}, No, No, No, No, No, No, No}};
    case ManualAmperes:
        return {{{Mode::DcAmpere, 4},
                 {Mode::DcAmpere, 3},
                 {Mode::DcAmpere, 2},
                 {Mode::DcAmpere, 1},
                 {Mode::DcAmpere, 0},
                 No,
                 No,
                 No}};
    case Ohms:
        return {{{Mode::Ohm, 2},
                 {Mode::Kiloohm, 4},
                 {Mode::Kiloohm, 3},
                 {Mode::Kiloohm, 2},
                 {Mode::Megohm, 4},
                 {Mode::Megohm, 3},
                 {Mode::Megohm, 2},
                 No}};
    case Continuity:
        return {{{Mode::SecondOhm, 2}, No, No, No, No, No, No, No}};
    case DiodeTest:
        return {{{Mode::Diode, 4}, No, No, No, No, No, No, No}};
    case Frequency:
        return {{{Mode::Hertz, 2},
                 {Mode::Hertz, 1},
                 {Mode::Kilohertz, 4},
                 {Mode::Kilohertz, 3},
                 {Mode::Kilohertz, 2},
                 {Mode::Megahertz, 4},
                 {Mode::Megahertz, 3},
                 {Mode::Megahertz, 2}}};
    case Capacitance:
        return {{{Mode::Nanofarad, 3},
                 {Mode::Nanofarad, 2},
                 {Mode::Microfarad, 4},
                 {Mode::Microfarad, 3},
                 {Mode::Microfarad, 2},
                 {Mode::Millifarad, 4},
                 {Mode::Millifarad, 3},
                 {Mode::Millifarad, 2}}};
    case Temperature:
        return {{{Mode::Celsius, 1}, No, No, No, No, No, No, No}};
    }
    return {};
}

// The same with four digits (4000 counts).
constexpr RangeTable shortRanges(int function)
{
    switch (function) {
    case Voltage:
        return {{{Mode::DcMillivolt, 1},
                 {Mode::DcVolt, 3},
                 {Mode::DcVolt, 2},
                 {Mode::DcVolt, 1},
                 {Mode::DcVolt, 0},
                 No,
                 No,
                 No}};
    case Microamperes:
        return {{{Mode::DcMicroampere, 1}, {Mode::DcMicroampere, 0}, No, No, No, No, No, No}};
    case Milliamperes:
        return {{{Mode::DcMilliampere, 2}, {Mode::DcMilliampere, 1}, No, No, No, No, No, No}};
    case FixedAmperes:
        return {{{Mode::DcAmpere, 2}, No, No, No, No, No, No, No}};
    case ManualAmperes:
        return {{{Mode::DcAmpere, 3},
                 {Mode::DcAmpere, 2},
                 {Mode::DcAmpere, 1},
                 {Mode::DcAmpere, 0},
                 No,
                 No,
                 No,
                 No}};
    case Ohms:
        return {{{Mode::Ohm, 1},
                 {Mode::Kiloohm, 3},
                 {Mode::Kiloohm, 2},
                 {Mode::Kiloohm, 1},
                 {Mode::Megohm, 3},
                 {Mode::Megohm, 2},
                 No,
                 No}};
    case Continuity:
        return {{{Mode::SecondOhm, 1}, No, No, No, No, No, No, No}};
    case DiodeTest:
        return {{{Mode::Diode, 3}, No, No, No, No, No, No, No}};
    case Frequency:
        return {{{Mode::Kilohertz, 3},
                 {Mode::Kilohertz, 2},
                 {Mode::Kilohertz, 1},
                 {Mode::Megahertz, 3},
                 {Mode::Megahertz, 2},
                 {Mode::Megahertz, 1},
                 No,
                 No}};
    case Capacitance:
        return {{{Mode::Nanofarad, 3},
                 {Mode::Nanofarad, 2},
                 {Mode::Nanofarad, 1},
                 {Mode::Microfarad, 3},
                 {Mode::Microfarad, 2},
                 {Mode::Microfarad, 1},
                 {Mode::Millifarad, 3},
                 {Mode::Millifarad, 2}}};
    case Temperature:
        return {{{Mode::Celsius, 0}, No, No, No, No, No, No, No}};
    }
    return {};
}

ModeIndex alternating(ModeIndex dc)
{
    switch (dc) {
    case Mode::DcVolt:
        return Mode::AcVolt;
    case Mode::DcMillivolt:
        return Mode::AcMillivolt;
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

// One packet's characters, parity stripped, and its form.
struct Packet {
    const Form* form = nullptr;
    std::array<std::uint8_t, LongSize> c{};

    int nibble(std::size_t i) const { return c[i] & 0x0F; }
    int status() const { return nibble(form->statusAt); }
    int coupling() const { return nibble(form->couplingAt); }
    int option(int n) const { return form == &Long ? nibble(7 + std::size_t(n)) : 0; }
};

std::optional<Packet> packetOf(std::span<const std::uint8_t> frame)
{
    const ScanResult scanned = scan(frame);
    if (scanned.scan != FrameScan::Frame || scanned.size != frame.size())
        return std::nullopt;
    Packet p;
    p.form = frame.size() == LongSize ? &Long : &Short;
    for (std::size_t i = 0; i < p.form->size; ++i)
        p.c[i] = charOf(frame[i]);
    return p;
}

bool isVoltageOrCurrent(int function)
{
    return function == Voltage || function == Microamperes || function == Milliamperes ||
           function == FixedAmperes || function == ManualAmperes;
}

std::optional<Range> rangeOf(const Packet& p)
{
    int function = p.nibble(p.form->functionAt);
    if (p.form == &Long && isVoltageOrCurrent(function) &&
        (p.coupling() & VoltAmpereHertzFlag) != 0)
        function = Frequency;
    const int code = p.nibble(0);
    const RangeTable table = p.form == &Long ? longRanges(function) : shortRanges(function);
    if (code >= int(table.size()) || table[std::size_t(code)].mode == Mode::None)
        return std::nullopt;
    Range range = table[std::size_t(code)];
    if ((p.coupling() & AcFlag) != 0 && (p.coupling() & DcFlag) != 0)
        return std::nullopt; // no meter is in AC and DC at once: the frame was damaged
    if ((p.coupling() & AcFlag) != 0)
        range.mode = alternating(range.mode);
    if (function == Frequency) {
        const bool judge = (p.status() & Judge) != 0;
        if (p.form == &Long && judge)
            range = {Mode::Duty, 1};
        if (p.form == &Short && judge)
            return std::nullopt; // revolutions per minute: no function of ours
    }
    return range;
}

bool isUnderload(const Packet& p)
{
    return (p.option(2) & UnderloadFlag) != 0;
}

std::optional<MeterReading> read(std::span<const std::uint8_t> frame)
{
    const std::optional<Packet> p = packetOf(frame);
    if (!p)
        return std::nullopt;
    const std::optional<Range> range = rangeOf(*p);
    if (!range)
        return std::nullopt;
    const bool minus = (p->status() & Minus) != 0;
    // Under the overload or underload bit the digits are no value: out of range.
    if ((p->status() & Overload) != 0 || isUnderload(*p))
        return MeterReading{minus ? NegativeOverloadValue : OverloadValue, range->decimals,
                            range->mode};
    std::int64_t count = 0;
    for (std::size_t d = 1; d <= p->form->digits; ++d)
        count = count * 10 + (p->c[d] - '0');
    const double value = countValue(count, range->decimals);
    return MeterReading{minus ? -value : value, range->decimals, range->mode};
}

LcdDisplay display(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    lcd.digitCount = 5;
    const std::optional<Packet> p = packetOf(frame);
    if (!p)
        return lcd;
    using A = Annunciator;
    lcd.digitCount = std::uint8_t(p->form->digits);
    const int status = p->status();
    if ((status & Overload) != 0) {
        lcd.digits[1] = '0';
        lcd.digits[2] = 'L';
    } else if (isUnderload(*p)) {
        lcd.digits[1] = 'U';
        lcd.digits[2] = 'L';
    } else {
        for (std::size_t d = 0; d < p->form->digits; ++d)
            lcd.digits[d] = char(p->c[d + 1]);
    }
    lcd.minus = (status & Minus) != 0;
    if ((status & Battery) != 0)
        lcd.with(A::Battery);
    const int coupling = p->coupling();
    if ((coupling & AutoFlag) != 0)
        lcd.with(A::Auto);
    if ((coupling & AcFlag) != 0)
        lcd.with(A::AC);
    if ((coupling & DcFlag) != 0)
        lcd.with(A::DC);
    if ((p->option(1) & MaxFlag) != 0 || (p->option(2) & PeakMaxFlag) != 0)
        lcd.with(A::Max);
    if ((p->option(1) & MinFlag) != 0 || (p->option(2) & PeakMinFlag) != 0)
        lcd.with(A::Min);
    if ((p->option(1) & RelFlag) != 0)
        lcd.with(A::Rel);
    if ((p->option(4) & HoldFlag) != 0)
        lcd.with(A::Hold);
    if (const std::optional<Range> range = rangeOf(*p)) {
        if (range->decimals > 0)
            lcd.decimalPoint = std::uint8_t(p->form->digits - range->decimals);
        markUnitOf(lcd, range->mode);
    }
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Es519xx,
    "es519xx",
    "ES519xx: 14-byte frames, or 11-byte packets sent twice",
    LineSettings{19200, 7, Parity::Odd, 1, true, false},
    Bauds,
    std::uint8_t(DoubledSize),
    5,
    false,
    {},
    std::chrono::milliseconds(0),
    // A frame every 0.5 s, every 1.05 s in frequency and duty.
    std::chrono::milliseconds(1500),
    scan,
    read,
    display,
};

} // namespace

const ProtocolFamily& es519xxFamily()
{
    return Family;
}
