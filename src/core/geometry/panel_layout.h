#pragma once

// The front panel's pixel layout: where every indicator, button, label and box
// goes, from the view's size, the controls' sizes and the pictures' sizes.
// Integer arithmetic throughout; divisions round toward zero.

#include "core/meter/indicator_table.h"

#include <QRect>
#include <QSize>

#include <array>
#include <functional>

struct PanelMetrics {
    int W = 0, H = 0;   // the view's client area
    int bw = 0, bh = 0; // the Start button (all four buttons take its size)
    int gw = 0, gh = 0; // the background picture
    int tw = 0;         // the "Time" label's width (all four labels take it)
    bool wide = true;   // screen wider than 800 pixels
};

struct PanelLayout {
    int top = 0;                                    // the row of status annunciators
    int digitTop = 0;                               // the top edge of the digits
    int unitLeft = 0;                               // the left edge of the unit block
    std::array<QRect, IndicatorCount> indicators{}; // empty where a bit has no indicator
    QRect start, stop, reset, exit;
    QRect background;
    QRect maxLabel, maxTimeLabel, minLabel, minTimeLabel;
    QRect maxValueBox, maxTimeBox, minValueBox, minTimeBox;
};

// The size of picture `id`. The layout takes it from the caller: the pictures
// belong to the artwork, which the core does not know.
using PictureSizeOf = std::function<QSize(PictureId id)>;

PanelLayout layoutPanel(const PanelMetrics& metrics, const PictureSizeOf& pictureSize);

// A dialog template's units in pixels for a font whose dialog base units are
// baseX (average character width) and baseY (character height).
QSize dialogUnitsToPixels(int widthUnits, int heightUnits, int baseX, int baseY);
