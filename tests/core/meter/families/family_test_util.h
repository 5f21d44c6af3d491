#pragma once

// Frames written as text, and recordings run through the framer the reader uses.

#include "core/meter/family_framer.h"
#include "core/meter/protocol_family.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "109860300" -> the characters, then CR LF when `lineEnd` is set.
inline Bytes textFrame(const char* text, bool lineEnd = true)
{
    Bytes bytes;
    for (const char* c = text; *c != '\0'; ++c)
        bytes.push_back(std::uint8_t(*c));
    if (lineEnd) {
        bytes.push_back(0x0D);
        bytes.push_back(0x0A);
    }
    return bytes;
}

// Sets bit 7 so that each byte has odd parity, as a 7O1 line delivers it at 8N1.
inline Bytes withOddParity(Bytes bytes)
{
    for (std::uint8_t& b : bytes) {
        int ones = 0;
        for (int bit = 0; bit < 7; ++bit)
            ones += (b >> bit) & 1;
        b = std::uint8_t((b & 0x7F) | (ones % 2 == 0 ? 0x80 : 0));
    }
    return bytes;
}

inline QByteArray readCapture(const QString& file)
{
    QFile f(QStringLiteral(ORVEX_CAPTURES_DIR "/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct FramedStream {
    std::vector<Bytes> frames;
    std::size_t dropped = 0;
    std::size_t held = 0;
};

// Feeds `bytes` a byte at a time, as a slow line would deliver them.
inline FramedStream frameStream(const ProtocolFamily& family, const QByteArray& bytes)
{
    FamilyFramer framer(family);
    FramedStream out;
    for (const char c : bytes) {
        const std::uint8_t b = std::uint8_t(c);
        out.dropped += framer.push(std::span<const std::uint8_t>(&b, 1), [&](auto frame) {
            out.frames.emplace_back(frame.begin(), frame.end());
        });
    }
    out.held = framer.held();
    return out;
}
