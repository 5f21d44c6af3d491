#pragma once

// All pictures of the catalogue, for views to look up by id: the panel's
// segments and signs as built into the program, the others drawn once here.
//
// Build it only after the application object exists: drawing text needs a
// QGuiApplication.

#include "art/canvas.h"
#include "art/picture_catalogue.h"

#include <QImage>
#include <QSize>

#include <map>

class PictureTable {
public:
    // Which pictures are drawn. A window's table leaves out what its views draw
    // themselves: the dial's faces (a third of a megabyte each, and the dial shows
    // one at a time) and the panel's background (one colour, which the panel fills).
    enum class Drawn { All, ForWindow };

    explicit PictureTable(Drawn drawn = Drawn::All);

    // A null image for an id without a picture, or for one left out.
    const QImage& picture(PictureId id) const;
    // The size of every picture of the catalogue, drawn here or not; an invalid
    // size for an id without a picture.
    QSize size(PictureId id) const;
    // Whether the picture is drawn here.
    bool contains(PictureId id) const;

private:
    std::map<PictureId, QImage> pictures_;
};
