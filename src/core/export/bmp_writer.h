#pragma once

// An uncompressed Windows bitmap, written byte for byte: a 14-byte file header,
// a 40-byte information header with zero resolution and no colour table, then
// the rows bottom first, each padded to a multiple of 4 bytes.

#include <QByteArray>

#include <cstdint>
#include <functional>

// Rows of pixels already in the file's own layout: blue, green, red (and one
// reserved byte at 32 bits per pixel), top row at y 0.
struct PixelRows {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::function<const std::uint8_t*(int y)> scanLine;
};

inline constexpr int BmpFileHeaderSize = 14;
inline constexpr int BmpInfoHeaderSize = 40;
inline constexpr int BmpHeaderSize = BmpFileHeaderSize + BmpInfoHeaderSize;

// Bytes of one stored row: width * bits per pixel, rounded up to whole 32-bit words.
std::int64_t bmpRowSize(int width, int bitsPerPixel);

// Whether the writer can store these rows: 24 or 32 bits per pixel (no colour
// table), a picture of at least one pixel, and a file under 4 GB.
bool canEncodeBmp(const PixelRows& rows);

// The whole file; empty when canEncodeBmp is false.
QByteArray encodeBmp(const PixelRows& rows);
