#pragma once

// Every picture of the program in one table: its id, its size, a name for
// people and the code that draws it. The artwork, the panel layout, the dial's
// pane and the tests all read sizes and ids from here.
//
// Drawing text needs a QGuiApplication (the font database lives there), so
// call drawPicture() only after the application object exists; the sizes can
// be read at any time.

#include "core/meter/picture_id.h"

#include <QImage>
#include <QSize>

#include <span>

enum class PictureKind {
    Background,  // the panel: the panel colour only
    Segment,     // digit segments, the minus sign and the decimal point, in red
    Annunciator, // units, multipliers and symbols, in black
    Dial,        // the analogue dial's faces
};

// Whether pictures of `kind` are drawn when the program is built and carried
// in it ready-drawn (art/baked_pictures.h), rather than drawn as it runs.
constexpr bool isBaked(PictureKind kind)
{
    return kind == PictureKind::Segment || kind == PictureKind::Annunciator;
}

struct PictureEntry {
    PictureId id;
    QSize size;
    const char* name;
    PictureKind kind;
    QImage (*draw)(QSize size); // an opaque Format_RGB32 image of that size
};

// All pictures, ascending by id.
std::span<const PictureEntry> pictureCatalogue();

// The entry of `id`; null for an id without a picture.
const PictureEntry* findPicture(PictureId id);

// The size of picture `id`, without drawing it; an invalid size for an id
// without a picture.
QSize pictureSize(PictureId id);

// Draws picture `id` at its size; a null image for an id without a picture.
QImage drawPicture(PictureId id);
