#pragma once

// A picture's pixels in a 32-bit bitmap's byte order (blue, green, red,
// reserved 0), as the bitmap writer takes them.

#include "core/export/bmp_writer.h"

#include <QImage>

#include <cstdint>
#include <vector>

struct BitmapPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    // Rows that read from bytes: valid while this object lives unchanged.
    PixelRows rows() const;
};
BitmapPixels bitmapPixels(const QImage& image);
