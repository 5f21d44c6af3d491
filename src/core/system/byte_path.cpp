#include "core/system/byte_path.h"

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype validSequenceAt(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no characters.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString displayPath(const QByteArray& path)
{
    QString shown;
    shown.reserve(path.size());
    qsizetype at = 0;
    while (at < path.size()) {
        const qsizetype length = validSequenceAt(path, at);
        if (length == 0) {
            shown +=
                QStringLiteral("\\x") + QString::number(static_cast<unsigned char>(path[at]), 16)
                                            .toUpper()
                                            .rightJustified(2, QLatin1Char('0'));
            ++at;
            continue;
        }
        if (path[at] == '\\' && at + 1 < path.size() && path[at + 1] == 'x')
            shown += QLatin1Char('\\');
        shown += QString::fromUtf8(path.constData() + at, length);
        at += length;
    }
    return shown;
}

QByteArray devicePathBytes(const QByteArray& nameOrPath)
{
    // A cable's stable name ("hid:usb-1-2") and a server ("tcp://...") go by a
    // scheme; no device node's name holds a ':'.
    const bool asGiven = nameOrPath.contains('/') || nameOrPath.contains(':');
    return asGiven ? nameOrPath : QByteArrayLiteral("/dev/") + nameOrPath;
}
