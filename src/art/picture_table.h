#pragma once

// All pictures of the catalogue, drawn once, for views to look up by id.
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
    PictureTable();

    // A null image for an id without a picture.
    const QImage& picture(PictureId id) const;
    // An invalid size for an id without a picture.
    QSize size(PictureId id) const;
    bool contains(PictureId id) const;

private:
    std::map<PictureId, QImage> pictures_;
};
