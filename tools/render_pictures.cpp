// Writes every picture as OUTDIR/picture-<id>.png and a contact sheet of all
// of them, so the artwork can be inspected without running the program:
//   QT_QPA_PLATFORM=offscreen render_pictures OUTDIR

#include "art/picture_table.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

// Whole-number factor for enlarging the small panel pieces; the fast scaling used with it turns
// each source pixel into a plain 4 x 4 block, so edges stay sharp enough to judge.
constexpr int PanelZoom = 4;
constexpr int Gap = 16;
constexpr int LabelHeight = 18;
constexpr int SheetWidth = 1760;

// Paints `picture` over `target` at `at` the way the LCD view does: every
// pixel of exactly the panel colour is left out.
void keyedDraw(QImage& target, const QImage& picture, QPoint at)
{
    const QRgb key = PanelColour.rgb();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const QPoint t = at + QPoint(x, y);
            // The bounds check lets a piece hang over the target's edge: the part outside is
            // dropped, where setPixel() would be given an invalid position.
            if (c != key && target.rect().contains(t))
                target.setPixel(t, c);
        }
    }
}

// "-8.8.8." in the LCD's segments, laid out as the display places them, to
// judge how the pieces join.
QImage litDigits(const PictureTable& table)
{
    // Digits start at x = 46, 110 and 174, so the panel is 40 + 3 * 64 = 232 wide and the last
    // decimal point, at x = 220, still begins inside it.
    const int pitch = 64;
    const int top = 12;
    QImage panel(40 + 3 * pitch, 130, QImage::Format_RGB32);
    panel.fill(PanelColour);
    const QImage& v = table.picture(PictureId::VerticalSegment);
    const QImage& h = table.picture(PictureId::HorizontalSegment);
    keyedDraw(panel, table.picture(PictureId::Minus), {6, top + 51});
    for (int i = 0; i < 3; ++i) {
        const int x = 46 + i * pitch;
        // Pieces are drawn in this order, so where two overlap the later one wins, except in its
        // panel-coloured pixels. The two columns stand 43 pixels apart, and the lower verticals
        // start 49 below the upper ones.
        keyedDraw(panel, h, {x, top});           // a
        keyedDraw(panel, v, {x + 37, top + 4});  // b
        keyedDraw(panel, v, {x + 37, top + 53}); // c
        keyedDraw(panel, h, {x, top + 97});      // d
        keyedDraw(panel, v, {x - 6, top + 53});  // e
        keyedDraw(panel, v, {x - 6, top + 4});   // f
        keyedDraw(panel, h, {x, top + 49});      // g
        keyedDraw(panel, table.picture(PictureId::DecimalPoint), {x + 46, top + 98});
    }
    return panel;
}

struct Tile {
    QString label;
    QImage image;
};

// Lays tiles out left to right, wrapping at the sheet's width; returns the
// height used. With `paint` null it only measures.
int flow(QPainter* paint, int top, const std::vector<Tile>& tiles)
{
    int x = Gap;
    int y = top;
    int rowHeight = 0;
    for (const Tile& t : tiles) {
        const QSize s = t.image.size();
        // With the right limit at 1760 - 16 = 1744, a tile 1000 wide moves x to 1032, and one 800
        // wide after it would end at 1832, so it wraps. The x > Gap test keeps a tile wider than
        // the sheet from wrapping when it is already first in its row.
        if (x + s.width() > SheetWidth - Gap && x > Gap) {
            x = Gap;
            y += rowHeight + Gap;
            rowHeight = 0;
        }
        if (paint) {
            paint->setPen(Qt::black);
            paint->drawText(QRect(x, y, std::max(s.width(), 200), LabelHeight),
                            Qt::AlignLeft | Qt::AlignVCenter, t.label);
            paint->drawImage(QRect(QPoint(x, y + LabelHeight), s), t.image);
        }
        rowHeight = std::max(rowHeight, s.height() + LabelHeight);
        // Narrow tiles still advance by 110 plus the gap, which leaves room for their labels: one
        // 40 wide moves x by 126. The measuring pass takes the same steps, so both passes break
        // rows alike.
        x += std::max(s.width(), 110) + Gap;
    }
    // The result does not depend on `top`, so a height measured at 0 holds wherever the tiles are
    // painted later. No tiles give 0.
    return y + rowHeight - top;
}

QImage contactSheet(const PictureTable& table)
{
    std::vector<Tile> panel;
    std::vector<Tile> dials;
    for (const PictureEntry& entry : pictureCatalogue()) {
        const QImage& image = table.picture(entry.id);
        const QString label = QStringLiteral("%1 %2  (%3 x %4)")
                                  .arg(int(entry.id))
                                  .arg(QLatin1String(entry.name))
                                  .arg(image.width())
                                  .arg(image.height());
        if (entry.kind == PictureKind::Dial) {
            dials.push_back({label, image});
        } else {
            // The label keeps the size of the picture itself, not that of the enlarged copy shown
            // under it.
            panel.push_back({label + QStringLiteral(" x4"),
                             image.scaled(image.size() * PanelZoom, Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation)});
        }
    }
    const QImage digits = litDigits(table);
    std::vector<Tile> composed = {
        {QStringLiteral("segments lit, x1"), digits},
        {QStringLiteral("segments lit, x4"),
         digits.scaled(digits.size() * PanelZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation)},
    };

    // The sheet must have its height before a painter can open on it, hence a measuring pass
    // first. The four gaps are the one above, the two between the groups and the one below.
    const int panelHeight = flow(nullptr, 0, panel);
    const int composedHeight = flow(nullptr, 0, composed);
    const int dialHeight = flow(nullptr, 0, dials);
    QImage sheet(SheetWidth, Gap * 4 + panelHeight + composedHeight + dialHeight,
                 QImage::Format_RGB32);
    sheet.fill(QColor(235, 235, 235));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    p.setFont(font);
    int y = Gap;
    y += flow(&p, y, panel) + Gap;
    y += flow(&p, y, composed) + Gap;
    flow(&p, y, dials);
    return sheet;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must exist before any text is painted, since fonts need it. It also removes the options Qt
    // knows from argc and argv, so the count below sees only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const PictureTable table;
    bool ok = true;
    for (const PictureEntry& entry : pictureCatalogue()) {
        const QString file = out.filePath(QStringLiteral("picture-%1.png").arg(int(entry.id)));
        // save() stands before `ok` so that it runs even after an earlier failure; the other way
        // round, the first failure would skip every later picture.
        ok = table.picture(entry.id).save(file) && ok;
    }
    ok = contactSheet(table).save(out.filePath(QStringLiteral("contact-sheet.png"))) && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write every image to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
