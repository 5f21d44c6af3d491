#include "core/export/bmp_writer.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

constexpr std::uint16_t Planes = 1;
constexpr std::uint32_t Uncompressed = 0;

void put16(char*& out, std::uint16_t v)
{
    qToLittleEndian(v, out);
    out += sizeof v;
}

void put32(char*& out, std::uint32_t v)
{
    qToLittleEndian(v, out);
    out += sizeof v;
}

} // namespace

std::int64_t bmpRowSize(int width, int bitsPerPixel)
{
    return (std::int64_t(width) * bitsPerPixel + 31) / 32 * 4;
}

bool canEncodeBmp(const PixelRows& rows)
{
    if (rows.bitsPerPixel != 24 && rows.bitsPerPixel != 32)
        return false;
    if (rows.width <= 0 || rows.height <= 0 || !rows.scanLine)
        return false;
    const std::int64_t size =
        BmpHeaderSize + bmpRowSize(rows.width, rows.bitsPerPixel) * rows.height;
    return size <= std::numeric_limits<std::uint32_t>::max() &&
           size <= std::numeric_limits<qsizetype>::max();
}

QByteArray encodeBmp(const PixelRows& rows)
{
    if (!canEncodeBmp(rows))
        return {};
    const std::int64_t rowSize = bmpRowSize(rows.width, rows.bitsPerPixel);
    const std::int64_t imageSize = rowSize * rows.height;
    const std::int64_t fileSize = BmpHeaderSize + imageSize;

    QByteArray file(qsizetype(fileSize), '\0'); // padding and reserved fields stay zero
    char* out = file.data();
    *out++ = 'B';
    *out++ = 'M';
    put32(out, std::uint32_t(fileSize));
    put16(out, 0);
    put16(out, 0);
    put32(out, BmpHeaderSize);

    put32(out, BmpInfoHeaderSize);
    put32(out, std::uint32_t(rows.width));
    put32(out, std::uint32_t(rows.height)); // positive: bottom row first
    put16(out, Planes);
    put16(out, std::uint16_t(rows.bitsPerPixel));
    put32(out, Uncompressed);
    put32(out, std::uint32_t(imageSize));
    put32(out, 0); // horizontal resolution
    put32(out, 0); // vertical resolution
    put32(out, 0); // colours used
    put32(out, 0); // important colours

    const std::size_t pixelBytes = std::size_t(rows.width) * std::size_t(rows.bitsPerPixel / 8);
    for (int y = rows.height - 1; y >= 0; --y) {
        std::memcpy(out, rows.scanLine(y), pixelBytes);
        out += rowSize;
    }
    return file;
}
