#pragma once

// What every picture starts from: an opaque image filled with one colour.

#include <QColor>
#include <QImage>
#include <QSize>

// The colour every front-panel picture uses as its background. Indicators are
// drawn over the panel with exactly this colour keyed out; the panel behind is
// the same colour, so antialiased edges that blend into it still look right.
inline constexpr QColor PanelColour(0, 128, 128);

inline QImage blank(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
