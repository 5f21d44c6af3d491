#pragma once

// A protocol family of serial meters: its name, its line, how its frames are
// found in a byte stream and what they mean. A family is a constant value; the
// reader, the finder, the recorder and the window take the one they are given
// and know nothing else of it. A recording opens the port in the family's own
// line (7O1, 7N2, 8N1); only the finder listens at 8N1, where a 7-bit
// character arrives with its parity in bit 7, which a family's framer masks off.

#include "core/meter/frame_decoder.h"
#include "core/meter/line_settings.h"
#include "core/meter/meter_display.h"

#include <QString>
#include <QStringView>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class Protocol : std::uint8_t { Fs9721, Dtm0660, Fs9922, Ascii11, Es519xx, Ascii14Polled };
inline constexpr int ProtocolCount = 6;
inline constexpr Protocol DefaultProtocol = Protocol::Fs9721;

// The longest frame any family sends, with room for a doubled packet.
inline constexpr std::size_t MaxFrameSize = 32;

// What the bytes at the front of a stream are, for one family.
enum class FrameScan : std::uint8_t {
    NeedMore,    // they may begin a frame: wait for more
    NoFrameHere, // no frame begins at the first byte: drop it and look again
    Frame,       // a frame of `size` bytes begins here
};
struct ScanResult {
    FrameScan scan = FrameScan::NoFrameHere;
    std::uint8_t size = 0;
};

// What a meter's LCD shows, for a panel that draws any family: up to five digit
// positions, from the left.
struct LcdDisplay {
    // '0'..'9', ' ' (blank), 'L', '-'; other letters a family shows ('O', 'U', ...)
    std::array<char, 5> digits{' ', ' ', ' ', ' ', ' '};
    std::uint8_t digitCount = 4;
    bool minus = false;
    std::uint8_t decimalPoint = 0;  // 0: none; k: after digit k
    std::uint32_t annunciators = 0; // bits by Annunciator

    LcdDisplay& with(Annunciator a)
    {
        annunciators |= 1u << static_cast<unsigned>(a);
        return *this;
    }
    bool has(Annunciator a) const { return (annunciators & (1u << static_cast<unsigned>(a))) != 0; }
    friend bool operator==(const LcdDisplay&, const LcdDisplay&) = default;
};

struct ProtocolFamily {
    Protocol id;
    std::string_view name;               // as --protocol takes it: "fs9721"
    std::string_view description;        // a short line for --list-protocols and the manual
    LineSettings line;                   // the default line; the first of `bauds`
    std::span<const std::int32_t> bauds; // every speed the family's meters send at
    std::uint8_t frameSize;              // the longest frame it sends
    std::uint8_t digits;                 // digit positions on its display (4 or 5)
    // Polled families send nothing until asked: `request` every `pollEvery`.
    bool hostSends;
    std::span<const std::uint8_t> request;
    std::chrono::milliseconds pollEvery;
    // The longest pause between two frames of a working meter.
    std::chrono::milliseconds slowestPeriod;

    // Looks at the front of `bytes` (raw, parity bit and all).
    ScanResult (*scan)(std::span<const std::uint8_t> bytes);
    // The reading a whole frame (as scan() sized it) stands for, or none when it
    // cannot stand for one (damaged, or a display that is no number).
    std::optional<MeterReading> (*read)(std::span<const std::uint8_t> frame);
    // What the meter's display showed for the frame.
    LcdDisplay (*display)(std::span<const std::uint8_t> frame);
};

// Every family, in the order --list-protocols gives them; the default first.
std::span<const ProtocolFamily* const> protocolFamilies();
const ProtocolFamily& protocolFamily(Protocol id);
// By --protocol's name, case-insensitive; none for a name no family has.
std::optional<Protocol> protocolByName(QStringView name);
QString protocolName(Protocol id);
