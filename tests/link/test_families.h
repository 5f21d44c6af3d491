#pragma once

// Two small families for the reader's tests, apart from the real ones: "#123\r"
// pushed by the meter, and the same answer given only when asked with "?".
// Their frames read as volts with two decimals ("#123\r" is 1.23 V).

#include "core/meter/mode_index.h"
#include "core/meter/protocol_family.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace test_families {

inline constexpr std::uint8_t FrameSize = 5;

inline ScanResult scanHashFrame(std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size() && i < FrameSize; ++i) {
        const std::uint8_t b = bytes[i];
        const bool fits = i == 0 ? b == '#' : i == 4 ? b == '\r' : (b >= '0' && b <= '9');
        if (!fits)
            return {FrameScan::NoFrameHere};
    }
    if (bytes.size() < FrameSize)
        return {FrameScan::NeedMore};
    return {FrameScan::Frame, FrameSize};
}

inline std::optional<MeterReading> readHashFrame(std::span<const std::uint8_t> frame)
{
    if (frame.size() != FrameSize)
        return std::nullopt;
    const int counts = (frame[1] - '0') * 100 + (frame[2] - '0') * 10 + (frame[3] - '0');
    return MeterReading{counts / 100.0, 2, Mode::DcVolt};
}

inline LcdDisplay displayHashFrame(std::span<const std::uint8_t> frame)
{
    LcdDisplay lcd;
    for (std::size_t i = 0; i < 3 && i + 1 < frame.size(); ++i)
        lcd.digits[i + 1] = char(frame[i + 1]);
    lcd.decimalPoint = 2;
    return lcd.with(Annunciator::Volt).with(Annunciator::DC);
}

inline constexpr std::array<std::int32_t, 1> Bauds{2400};
inline constexpr std::array<std::uint8_t, 1> Ask{'?'};

// Ids are borrowed from real families that are not the segment one: the reader
// takes the segment family's own path only for that id.
inline const ProtocolFamily pushed{
    Protocol::Fs9922,
    "hash",
    "#ddd CR, pushed",
    LineSettings{2400, 8, Parity::None, 1, true, false},
    Bauds,
    FrameSize,
    4,
    false,
    {},
    std::chrono::milliseconds(0),
    std::chrono::milliseconds(100),
    scanHashFrame,
    readHashFrame,
    displayHashFrame,
};

inline const ProtocolFamily polled{
    Protocol::Ascii14Polled,
    "hash-polled",
    "#ddd CR, asked with ?",
    LineSettings{2400, 8, Parity::None, 1, true, false},
    Bauds,
    FrameSize,
    4,
    true,
    Ask,
    std::chrono::milliseconds(100),
    std::chrono::milliseconds(100),
    scanHashFrame,
    readHashFrame,
    displayHashFrame,
};

inline std::vector<std::uint8_t> hashFrame(int counts)
{
    const std::string text = "#" + std::to_string(1000 + counts).substr(1) + "\r";
    return {text.begin(), text.end()};
}

} // namespace test_families
