#include "ui/records/bitmap_pixels.h"

namespace {

constexpr int BytesPerPixel = 4;

} // namespace

BitmapPixels bitmapPixels(const QImage& image)
{
    BitmapPixels out;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    out.bytes.resize(std::size_t(width) * std::size_t(height) * BytesPerPixel);
    std::uint8_t* to = out.bytes.data();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            *to++ = std::uint8_t(qBlue(line[x]));
            *to++ = std::uint8_t(qGreen(line[x]));
            *to++ = std::uint8_t(qRed(line[x]));
            *to++ = 0; // reserved
        }
    }
    out.width = width;
    out.height = height;
    return out;
}

PixelRows BitmapPixels::rows() const
{
    const std::uint8_t* base = bytes.data();
    const std::size_t stride = std::size_t(width) * BytesPerPixel;
    return {width, height, BytesPerPixel * 8,
            [base, stride](int y) { return base + std::size_t(y) * stride; }};
}
