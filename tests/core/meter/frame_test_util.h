#pragma once

#include "core/meter/frame_decoder.h"

#include <QByteArray>
#include <QString>

#include <vector>

// "10 20 35 ..." -> frame; missing bytes stay zero.
inline ReadingFrame frameFromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    ReadingFrame frame{};
    for (int i = 0; i < bytes.size() && i < int(frame.size()); ++i)
        frame[std::size_t(i)] = std::uint8_t(bytes[i]);
    return frame;
}

inline QString frameToHex(const ReadingFrame& frame)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size())).toHex(' '));
}

// "1E 20 3A ..." -> the bytes, as many as written.
inline std::vector<std::uint8_t> bytesFromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return {bytes.begin(), bytes.end()};
}
