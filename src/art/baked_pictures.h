#pragma once

// The panel's segments and signs, drawn when the program is built and carried
// in it as pixels. Drawing a sign fits its text to its box by trial, and every
// size tried built a font engine: at start-up that was most of the time spent
// on pictures, and the engines stayed in memory. Drawn once at build time, the
// signs also look the same whatever font settings the desktop has.

#include "art/picture_catalogue.h"

#include <QImage>

#include <span>

// One baked picture: `width` * `height` pixels, row by row, as Format_RGB32 holds
// them.
struct BakedPixels {
    PictureId id;
    int width;
    int height;
    const quint32* pixels;
};

// Every baked picture, ascending by id: made by tools/bake_pictures.
std::span<const BakedPixels> bakedPixels();

// Picture `id` as the program carries it: a read-only Format_RGB32 image over
// the program's own pages, so holding it costs no memory of its own. A null
// image for a picture not baked.
QImage bakedPicture(PictureId id);
