#include "art/lcd_pictures.h"

#include "art/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace {

constexpr QColor SegmentRed(255, 0, 0);
constexpr QColor Ink(0, 0, 0);

// A bar whose short ends come to a point at their middle, 45 degrees each
// way. Where a vertical segment meets a horizontal one the two slanted edges
// run parallel, like a real LCD's mitred joints; pulling each point in by
// half a pixel opens that joint into a visible gap.
QPolygonF pointedBar(double width, double height)
{
    const double inset = 0.5;
    if (height > width) {
        const double h = width / 2;
        return QPolygonF({{h, inset},
                          {width, h + inset},
                          {width, height - h - inset},
                          {h, height - inset},
                          {0, height - h - inset},
                          {0, h + inset}});
    }
    const double h = height / 2;
    return QPolygonF({{inset, h},
                      {h + inset, 0},
                      {width - h - inset, 0},
                      {width - inset, h},
                      {width - h - inset, height},
                      {h + inset, height}});
}

// The largest value in [lo, hi] that `fits`, or lo - 1 when none does, for a
// test that holds up to some value and fails beyond it. Each probe renders
// text in a new font engine, so halving the range beats walking it. Hinted
// glyphs do not always grow with the size or stretch, so for some boxes this
// settles below the largest that fits; the tests hold every sign's fit to a
// walk through all sizes and stretches.
template <typename Fits> int largestFitting(int lo, int hi, Fits fits)
{
    int best = lo - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fits(mid)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

} // namespace

QFont signFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QRect textInkBounds(const QString& text, const QFont& font)
{
    const QFontMetrics fm(font);
    // Room for glyphs that overhang their advance or the font's ascent.
    const int pad = fm.height() / 2 + 2;
    QImage scratch(fm.horizontalAdvance(text) + 2 * pad, fm.height() + 2 * pad,
                   QImage::Format_RGB32);
    scratch.fill(Qt::white);
    {
        QPainter p(&scratch);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(pad, pad + fm.ascent(), text);
    }
    QRect ink;
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            if (line[x] != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.translated(-pad, -pad - fm.ascent());
}

FittedText fitText(const QString& text, const QSize& box)
{
    QFont font = signFont();
    const auto inkAt = [&](int px, int stretch) {
        font.setPixelSize(px);
        font.setStretch(stretch);
        return textInkBounds(text, font);
    };
    const int minStretch = 70;
    const int maxStretch = 125;
    const int tallest = largestFitting(
        4, 2 * box.height(), [&](int px) { return inkAt(px, 100).height() <= box.height(); });
    for (int px = tallest; px >= 4; --px) {
        QRect ink = inkAt(px, 100);
        if (ink.height() > box.height())
            continue;
        // Narrow a word that is too wide, widen one that leaves the box
        // looking empty, keeping the stretch nearest 100 or the widest that fits.
        int stretch = 100;
        if (ink.width() > box.width()) {
            stretch = std::max(minStretch, largestFitting(minStretch, 99, [&](int s) {
                                   return inkAt(px, s).width() <= box.width();
                               }));
            ink = inkAt(px, stretch);
            // Stretching changes the hinting, which can cost a row.
            if (ink.width() > box.width() || ink.height() > box.height())
                continue;
        } else {
            stretch =
                std::max(100, largestFitting(101, maxStretch, [&](int s) {
                             const QRect wider = inkAt(px, s);
                             return wider.width() <= box.width() && wider.height() <= box.height();
                         }));
            ink = inkAt(px, stretch);
        }
        font.setPixelSize(px);
        font.setStretch(stretch);
        const QPoint corner((box.width() - ink.width()) / 2, (box.height() - ink.height()) / 2);
        return {font, corner - ink.topLeft()};
    }
    // Nothing fits: the smallest size, unstretched.
    font.setPixelSize(4);
    font.setStretch(100);
    return {font, QPoint()};
}

namespace {

void drawFittedText(QPainter& p, const QRect& box, const QString& text)
{
    const FittedText fit = fitText(text, box.size());
    p.setFont(fit.font);
    p.setPen(Ink);
    p.drawText(box.topLeft() + fit.baseline, text);
}

// Signs keep their top and bottom rows clear: the boxes sit edge to edge on
// the panel, and a clear row keeps neighbouring signs from touching.
QRect signBox(QSize size)
{
    return QRect(0, 1, size.width(), size.height() - 2);
}

} // namespace

QImage drawPanel(QSize size)
{
    return blank(size, PanelColour);
}

QImage drawSegment(QSize size)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SegmentRed);
    p.drawPolygon(pointedBar(size.width(), size.height()));
    return image;
}

QImage drawDecimalPoint(QSize size)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SegmentRed);
    p.drawEllipse(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    return image;
}

QImage drawAnnunciator(QSize size, const QString& text)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    drawFittedText(p, signBox(size), text);
    return image;
}

// The degree sign is drawn pixel by pixel: the font's own is a faint smudge
// at this size.
QImage drawDegrees(QSize size, const QString& letter)
{
    QImage image = blank(size, PanelColour);
    // clang-format off
    static const char* const ring[] = {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        ".###.",
    };
    // clang-format on
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            if (ring[y][x] == '#')
                image.setPixelColor(x, y + 1, Ink);
        }
    }
    QPainter p(&image);
    drawFittedText(p, signBox(size).adjusted(5, 0, 0, 0), letter);
    return image;
}

QImage drawLoudspeaker(QSize size)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    p.scale(size.width() / 16.0, size.height() / 12.0); // drawn on a 16 x 12 grid
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    // Magnet box and flared cone.
    p.drawPolygon(QPolygonF({{0, 4}, {3, 4}, {7, 0.5}, {7, 11.5}, {3, 8}, {0, 8}}));
    // Sound waves: arcs centred on the cone's mouth.
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF mouth(6.5, 6);
    for (double r : {3.8, 6.6}) {
        p.drawArc(QRectF(mouth.x() - r, mouth.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return image;
}

QImage drawDiode(QSize size)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    p.scale(size.width() / 16.0, size.height() / 13.0); // drawn on a 16 x 13 grid
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    // Leads, the triangle pointing with the current, and the cathode bar.
    p.drawRect(QRectF(0, 5.5, 16, 2));
    p.drawPolygon(QPolygonF({{3, 0.5}, {11, 6.5}, {3, 12.5}}));
    p.drawRect(QRectF(11, 0.5, 2, 12));
    return image;
}

QImage drawBattery(QSize size)
{
    QImage image = blank(size, PanelColour);
    QPainter p(&image);
    p.scale(size.width() / 25.0, size.height() / 15.0); // drawn on a 25 x 15 grid
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.75, 0.75, 21, 13.5), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    // The positive terminal's nub on the right.
    p.drawRect(QRectF(22, 4.5, 3, 6));
    // Minus on the left, plus on the right, as the cell's ends are.
    p.drawRect(QRectF(3.5, 6.5, 5, 2));
    p.drawRect(QRectF(12.5, 6.5, 6, 2));
    p.drawRect(QRectF(14.5, 4.5, 2, 6));
    return image;
}
