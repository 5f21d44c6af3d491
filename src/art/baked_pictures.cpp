/*
 * Looks up a picture by binary search in the id-ordered baked table and wraps the pixels in an
 * image without copying them.
 */
#include "art/baked_pictures.h"

#include <algorithm>

QImage bakedPicture(PictureId id)
{
    const std::span<const BakedPixels> baked = bakedPixels();
    const auto it =
        std::lower_bound(baked.begin(), baked.end(), id,
                         [](const BakedPixels& b, PictureId key) { return b.id < key; });
    // The search stops at the first id not below the wanted one, which may belong to another
    // picture.
    if (it == baked.end() || it->id != id)
        return {};
    return QImage(reinterpret_cast<const uchar*>(it->pixels), it->width, it->height,
                  it->width * static_cast<qsizetype>(sizeof(quint32)), QImage::Format_RGB32);
}
