#include "ui/common/banded_style.h"

#include "ui/common/paint_bands.h"

#include <QImage>
#include <QPaintDevice>
#include <QStyleOptionComplex>

void BandedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ScrollBar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is drawn into an image of its own and copied: the style's own
    // drawing then never covers more rows than a band, whatever it caches.
    const QRect whole = option->rect;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    for (int top = whole.top(); top <= whole.bottom(); top += PaintBandRows) {
        const QRect band(whole.left(), top, whole.width(),
                         std::min(PaintBandRows, whole.bottom() + 1 - top));
        QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter bandPainter(&image);
        bandPainter.translate(-band.topLeft());
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        bandPainter.end();
        painter->drawImage(band.topLeft(), image);
    }
}
