#pragma once

// The program's artwork, all drawn in code: the meter's LCD pieces (panel,
// digit segments, annunciators) and the analogue dial faces, each under the
// picture id that the views lay out by.
//
// Drawing text needs a QGuiApplication (the font database lives there), so
// call drawPicture() or build a PictureTable only after the application
// object exists.

#include "core/dial_geometry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <map>
#include <vector>

// The colour every front-panel picture uses as its background. Indicators are
// drawn over the panel with exactly this colour keyed out; the panel behind is
// the same colour, so antialiased edges that blend into it still look right.
inline constexpr QColor PanelColour(0, 128, 128);

// Draws picture `id` at its fixed size as an opaque Format_RGB32 image; a null
// QImage for an unknown id.
QImage drawPicture(int id);

// Every id drawPicture() knows, ascending.
const std::vector<int>& pictureIds();

// True for the analogue dial faces, false for the front-panel pictures and
// unknown ids.
bool isDialPicture(int id);

// All pictures, drawn once, for views to look up by id.
class PictureTable {
public:
    PictureTable();

    // A null image for an unknown id.
    const QImage& picture(int id) const;
    // An invalid size for an unknown id.
    QSize size(int id) const;
    bool contains(int id) const;

private:
    std::map<int, QImage> pictures_;
};
