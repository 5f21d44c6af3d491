#pragma once

// Qt's raster engine hands every fill that covers more than 96 rows to a pool of
// threads and waits for them. For a view repainted a few times a second that costs
// far more in waking threads than in painting: painted in bands of fewer rows, the
// same pixels come out on the GUI thread alone.

#include <QPainter>
#include <QRect>
#include <QRegion>

#include <algorithm>

inline constexpr int PaintBandRows = 64;

// Calls paint(painter, band) once for each band of `area`, clipped to it.
template <typename Paint> void paintInBands(QPainter& painter, const QRect& area, Paint&& paint);

// The same for every rectangle of an exposed region: a clip of many rectangles
// would send even a short band to the threads.
template <typename Paint>
void paintInBands(QPainter& painter, const QRegion& exposed, Paint&& paint)
{
    for (const QRect& rect : exposed)
        paintInBands(painter, rect, paint);
}

template <typename Paint> void paintInBands(QPainter& painter, const QRect& area, Paint&& paint)
{
    for (int top = area.top(); top <= area.bottom(); top += PaintBandRows) {
        const QRect band(area.left(), top, area.width(),
                         std::min(PaintBandRows, area.bottom() + 1 - top));
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        paint(painter, band);
        painter.restore();
    }
}
