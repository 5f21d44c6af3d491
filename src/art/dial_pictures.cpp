#include "art/dial_pictures.h"

#include "art/canvas.h"
#include "core/geometry/dial_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QString scaleNumber(int tenths)
{
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

constexpr QColor DialField(255, 255, 255);
constexpr QColor ArcRed(220, 0, 0);
constexpr QColor TickBlue(0, 40, 190);
constexpr QColor NumberInk(0, 0, 0);
constexpr QColor ZeroRed(210, 0, 0);
constexpr QColor PivotInk(30, 30, 30);

constexpr double ArcRadius = NeedleLength;
constexpr double MajorTick = 13;
constexpr double MediumTick = 9;
constexpr double MinorTick = 5.5;

// A point `r` from the pivot at `angle` degrees from straight up, positive
// to the right.
QPointF polar(double r, double angle)
{
    const double a = angle * std::numbers::pi / 180;
    return QPointF(NeedlePivot.x() + r * std::sin(a), NeedlePivot.y() - r * std::cos(a));
}

void drawSigns(QPainter& p)
{
    // Flat, unsmoothed bars: their edges fall on whole pixels anyway.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelColour);
    const int arm = 40;
    const int bar = 8;
    const int cy = 26;
    const int left = NeedlePivot.x() - 171;
    const int right = NeedlePivot.x() + 171;
    p.drawRect(left - arm / 2, cy - bar / 2, arm, bar);
    p.drawRect(right - arm / 2, cy - bar / 2, arm, bar);
    p.drawRect(right - bar / 2, cy - arm / 2, bar, arm);
}

void drawScale(QPainter& p, const DialMarks& s)
{
    p.setRenderHint(QPainter::Antialiasing);

    // The arc; its square caps run a pixel past the pivot's horizontal so the
    // needle's tip at full scale still lands on red.
    p.setPen(QPen(ArcRed, 3, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arcBox(NeedlePivot.x() - ArcRadius, NeedlePivot.y() - ArcRadius, 2 * ArcRadius,
                        2 * ArcRadius);
    p.drawArc(arcBox, 0, 180 * 16);

    // Ticks hang inward from the arc's inner edge, their feet joined by a
    // hairline as on a printed scale plate.
    const double tickTop = ArcRadius - 1;
    const double footRadius = tickTop - MinorTick;
    p.setPen(QPen(TickBlue, 1));
    p.drawArc(QRectF(NeedlePivot.x() - footRadius, NeedlePivot.y() - footRadius, 2 * footRadius,
                     2 * footRadius),
              0, 180 * 16);
    const int minorPerSide = s.count * s.subdivide;
    for (int side : {-1, 1}) {
        for (int i = 0; i <= minorPerSide; ++i) {
            if (side < 0 && i == 0)
                continue;
            const bool major = i % s.subdivide == 0;
            const bool medium = !major && s.subdivide % 2 == 0 && i % (s.subdivide / 2) == 0;
            const double length = major ? MajorTick : medium ? MediumTick : MinorTick;
            const double angle = side * 90.0 * i / minorPerSide;
            p.setPen(QPen(TickBlue, major ? 2 : 1.1, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(polar(tickTop, angle), polar(tickTop - length, angle));
        }
    }

    // Upright numbers just inside the major ticks; each is pushed in by its
    // own extent along the radius so long numbers near the ends clear the
    // ticks as well as short ones near the top.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(s.count >= 10 ? 12 : 14);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double inner = tickTop - MajorTick - 3;
    for (int side : {-1, 1}) {
        for (int k = 0; k <= s.count; ++k) {
            if (side < 0 && k == 0)
                continue;
            const QString text = scaleNumber(k * s.step);
            const QRectF ink = fm.tightBoundingRect(text);
            const double angle = side * 90.0 * k / s.count;
            const double a = angle * std::numbers::pi / 180;
            const double extent =
                (ink.width() * std::abs(std::sin(a)) + ink.height() * std::abs(std::cos(a))) / 2;
            QPointF centre = polar(inner - extent, angle);
            // The end numbers sit on the pivot's horizontal; lift them clear of
            // the picture's bottom edge.
            centre.setY(std::min(centre.y(), NeedlePivot.y() - ink.height() / 2 - 1));
            p.setPen(k == 0 ? ZeroRed : NumberInk);
            p.drawText(centre - ink.center(), text);
        }
    }

    // The needle's hub.
    p.setPen(Qt::NoPen);
    p.setBrush(PivotInk);
    p.drawEllipse(QPointF(NeedlePivot), 3.5, 3.5);
}

} // namespace

QImage drawDialFace(QSize size, DialMarks marks)
{
    QImage image = blank(size, DialField);
    QPainter p(&image);
    drawSigns(p);
    drawScale(p, marks);
    return image;
}
