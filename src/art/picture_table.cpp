#include "art/picture_table.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr QColor SegmentRed(255, 0, 0);
constexpr QColor Ink(0, 0, 0);

QImage blank(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// --- Front panel ---------------------------------------------------------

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

QImage segment(int width, int height)
{
    QImage image = blank(width, height, PanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SegmentRed);
    p.drawPolygon(pointedBar(width, height));
    return image;
}

QImage decimalPoint()
{
    QImage image = blank(9, 9, PanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SegmentRed);
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
    return image;
}

// Where `text` puts ink when drawn at the origin's baseline in `font`.
QRect inkBounds(const QString& text, const QFont& font)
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

struct FittedText {
    QFont font;
    QPoint baseline; // where to draw the text so its ink is centred in the box
};

// The font that draws `text` as large as fits in `box`, height first. The
// glyphs are rendered hinted and measured rather than scaled as outlines, so
// stems and bars stay on whole pixels; a horizontal stretch within limits
// lets a word fill a box of a different aspect than the font's.
FittedText fitText(const QString& text, const QSize& box)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    const int minStretch = 70;
    const int maxStretch = 125;
    for (int px = 2 * box.height(); px >= 4; --px) {
        font.setPixelSize(px);
        font.setStretch(100);
        QRect ink = inkBounds(text, font);
        if (ink.height() > box.height())
            continue;
        // Narrow a word that is too wide, widen one that leaves the box
        // looking empty, a step at a time, keeping the last stretch that fits.
        int stretch = 100;
        if (ink.width() > box.width()) {
            while (ink.width() > box.width() && stretch > minStretch) {
                stretch -= 1;
                font.setStretch(stretch);
                ink = inkBounds(text, font);
            }
            // Stretching changes the hinting, which can cost a row.
            if (ink.width() > box.width() || ink.height() > box.height())
                continue;
        } else {
            while (stretch < maxStretch) {
                font.setStretch(stretch + 1);
                const QRect wider = inkBounds(text, font);
                if (wider.width() > box.width() || wider.height() > box.height())
                    break;
                ++stretch;
                ink = wider;
            }
            font.setStretch(stretch);
        }
        const QPoint corner((box.width() - ink.width()) / 2, (box.height() - ink.height()) / 2);
        return {font, corner - ink.topLeft()};
    }
    return {font, QPoint()};
}

void drawFittedText(QPainter& p, const QRect& box, const QString& text)
{
    const FittedText fit = fitText(text, box.size());
    p.setFont(fit.font);
    p.setPen(Ink);
    p.drawText(box.topLeft() + fit.baseline, text);
}

// Signs keep their top and bottom rows clear: the boxes sit edge to edge on
// the panel, and a clear row keeps neighbouring signs from touching.
QRect signBox(int width, int height)
{
    return QRect(0, 1, width, height - 2);
}

QImage annunciator(int width, int height, const QString& text)
{
    QImage image = blank(width, height, PanelColour);
    QPainter p(&image);
    drawFittedText(p, signBox(width, height), text);
    return image;
}

// The degree sign is drawn pixel by pixel: the font's own is a faint smudge
// at this size.
QImage degrees(const QString& letter)
{
    QImage image = blank(15, 18, PanelColour);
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
    drawFittedText(p, signBox(15, 18).adjusted(5, 0, 0, 0), letter);
    return image;
}

QImage loudspeaker()
{
    QImage image = blank(16, 12, PanelColour);
    QPainter p(&image);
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

QImage diode()
{
    QImage image = blank(16, 13, PanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    // Leads, the triangle pointing with the current, and the cathode bar.
    p.drawRect(QRectF(0, 5.5, 16, 2));
    p.drawPolygon(QPolygonF({{3, 0.5}, {11, 6.5}, {3, 12.5}}));
    p.drawRect(QRectF(11, 0.5, 2, 12));
    return image;
}

QImage battery()
{
    QImage image = blank(25, 15, PanelColour);
    QPainter p(&image);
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

// --- Dials ---------------------------------------------------------------

struct DialFace {
    int id;
    int width;
    int step;      // between numbers, in tenths
    int count;     // numbers on each side of the zero
    int subdivide; // minor intervals between two numbers
};

constexpr DialFace DialFaces[] = {
    {133, 409, 6, 10, 2},   {166, 410, 10000, 6, 5}, {167, 410, 10, 4, 10},
    {168, 410, 10, 6, 5},   {169, 407, 10, 10, 2},   {170, 409, 100, 4, 10},
    {171, 410, 100, 6, 5},  {172, 407, 100, 10, 2},  {173, 410, 1000, 4, 10},
    {174, 410, 1000, 6, 5}, {175, 408, 1000, 10, 2}, {176, 410, 10000, 4, 10},
};

const DialFace* dialFace(int id)
{
    for (const DialFace& s : DialFaces) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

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

void drawScale(QPainter& p, const DialFace& s)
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

QImage dial(const DialFace& s)
{
    QImage image = blank(s.width, 208, DialField);
    QPainter p(&image);
    drawSigns(p);
    drawScale(p, s);
    return image;
}

QImage panelPicture(int id)
{
    switch (id) {
    case 134:
        return blank(347, 152, PanelColour);
    case 135:
        return segment(9, 49);
    case 136:
        return segment(40, 9);
    case 160:
        return segment(25, 5);
    case 161:
        return decimalPoint();
    case 138:
        return annunciator(40, 15, QStringLiteral("AUTO"));
    case 139:
        return annunciator(10, 13, QStringLiteral("μ"));
    case 140:
        return annunciator(12, 18, QStringLiteral("K"));
    case 141:
        return annunciator(10, 13, QStringLiteral("n"));
    case 142:
        return annunciator(13, 18, QStringLiteral("V"));
    case 143:
        return annunciator(29, 14, QStringLiteral("REL"));
    case 144:
        return annunciator(14, 18, QStringLiteral("A"));
    case 145:
        return degrees(QStringLiteral("C"));
    case 146:
        return degrees(QStringLiteral("F"));
    case 147:
        return annunciator(10, 18, QStringLiteral("F"));
    case 148:
        return annunciator(15, 18, QStringLiteral("Ω"));
    case 149:
        return annunciator(57, 14, QStringLiteral("TAVRIN"));
    case 150:
        return annunciator(16, 18, QStringLiteral("M"));
    case 151:
        return annunciator(18, 18, QStringLiteral("%"));
    case 152:
        return loudspeaker();
    case 153:
        return annunciator(23, 18, QStringLiteral("Hz"));
    case 154:
        return diode();
    case 155:
        return annunciator(21, 15, QStringLiteral("AC"));
    case 156:
        return annunciator(21, 14, QStringLiteral("DC"));
    case 157:
        return battery();
    case 158:
        return annunciator(30, 14, QStringLiteral("hFE"));
    case 159:
        return annunciator(16, 13, QStringLiteral("m"));
    default:
        return QImage();
    }
}

} // namespace

QImage drawPicture(int id)
{
    if (const DialFace* s = dialFace(id))
        return dial(*s);
    return panelPicture(id);
}

const std::vector<int>& pictureIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        for (int id = 134; id <= 161; ++id) {
            if (id != 137)
                all.push_back(id);
        }
        for (const DialFace& s : DialFaces)
            all.push_back(s.id);
        std::sort(all.begin(), all.end());
        return all;
    }();
    return ids;
}

bool isDialPicture(int id)
{
    return dialFace(id) != nullptr;
}

PictureTable::PictureTable()
{
    for (int id : pictureIds())
        pictures_.emplace(id, drawPicture(id));
}

const QImage& PictureTable::picture(int id) const
{
    static const QImage none;
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? none : it->second;
}

QSize PictureTable::size(int id) const
{
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? QSize() : it->second.size();
}

bool PictureTable::contains(int id) const
{
    return pictures_.count(id) != 0;
}
