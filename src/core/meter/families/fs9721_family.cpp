// 14 bytes of LCD segments at 2400 8N1: byte n carries n in its high nibble and
// four segments in its low one. Both modem lines stay low: this family's cable
// needs no power from them.

#include "core/meter/families/families.h"

#include "core/meter/reading_frame.h"

#include <algorithm>

namespace {

constexpr std::size_t Size = 14;
constexpr std::array<std::int32_t, 1> Bauds{2400};

ScanResult scan(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min(bytes.size(), Size);
    for (std::size_t i = 0; i < seen; ++i) {
        if (positionOf(bytes[i]) != int(i + 1))
            return {FrameScan::NoFrameHere};
    }
    if (seen < Size)
        return {FrameScan::NeedMore};
    // A 15-byte look-alike carries position 15 next: its first 14 bytes are no frame of ours.
    if (bytes.size() > Size && positionOf(bytes[Size]) == int(Size + 1))
        return {FrameScan::NoFrameHere};
    return {FrameScan::Frame, std::uint8_t(Size)};
}

ReadingFrame toFrame(std::span<const std::uint8_t> bytes)
{
    ReadingFrame frame{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), Size), frame.begin());
    return frame;
}

std::optional<MeterReading> read(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != Size)
        return std::nullopt;
    return readingFromFrame(toFrame(bytes));
}

char charForCode(std::uint8_t code)
{
    const int digit = digitForCode(code);
    if (digit >= 0)
        return char('0' + digit);
    if (code == OverloadLetterCode)
        return 'L';
    if (code == 0x02) // the middle segment alone
        return '-';
    return ' ';
}

LcdDisplay display(std::span<const std::uint8_t> bytes)
{
    const ReadingFrame frame = toFrame(bytes);
    LcdDisplay lcd;
    lcd.digitCount = 4;
    for (int k = 1; k <= 4; ++k) {
        std::uint8_t code = 0;
        for (const char letter : {'e', 'f', 'a', 'd', 'c', 'g', 'b'})
            code = std::uint8_t(code << 1 |
                                (isLit(frame, DisplayBit::digitSegment(k, letter)) ? 1 : 0));
        lcd.digits[std::size_t(k - 1)] = charForCode(code);
    }
    lcd.minus = isLit(frame, DisplayBit::Minus);
    for (int k = 1; k <= 3; ++k) {
        if (isLit(frame, DisplayBit::decimalPoint(k)))
            lcd.decimalPoint = std::uint8_t(k);
    }
    using namespace DisplayBit;
    const std::pair<FrameBit, Annunciator> marks[] = {
        {AC, Annunciator::AC},
        {Auto, Annunciator::Auto},
        {Micro, Annunciator::Micro},
        {Nano, Annunciator::Nano},
        {Kilo, Annunciator::Kilo},
        {Diode, Annunciator::Diode},
        {Milli, Annunciator::Milli},
        {Percent, Annunciator::Percent},
        {Mega, Annunciator::Mega},
        {Sound, Annunciator::Sound},
        {Farad, Annunciator::Farad},
        {Ohm, Annunciator::Ohm},
        {Rel, Annunciator::Rel},
        {DC, Annunciator::DC},
        {Ampere, Annunciator::Ampere},
        {Volt, Annunciator::Volt},
        {Hertz, Annunciator::Hertz},
        {Battery, Annunciator::Battery},
        {Fahrenheit, Annunciator::Fahrenheit},
        {Celsius, Annunciator::Celsius},
        {HFE, Annunciator::HFE},
    };
    for (const auto& [bit, mark] : marks) {
        if (isLit(frame, bit))
            lcd.with(mark);
    }
    return lcd;
}

const ProtocolFamily Family{
    Protocol::Fs9721,
    "fs9721",
    "14-byte LCD segment frames",
    LineSettings{2400, 8, Parity::None, 1, false, false},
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

const ProtocolFamily& fs9721Family()
{
    return Family;
}
