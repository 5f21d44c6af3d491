// The pictures: the catalogue's sizes and ids as drawn and as the other tables
// ask for them, the LCD pieces' colours and shapes that the keyed overlay relies
// on, and the dial faces' geometry that the needle is drawn against.

#include "art/baked_pictures.h"
#include "art/lcd_pictures.h"
#include "art/picture_table.h"
#include "core/geometry/dial_geometry.h"
#include "core/meter/indicator_table.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

Q_DECLARE_METATYPE(PictureId)

namespace {

constexpr QColor SegmentRed(255, 0, 0);

QByteArray rowName(const PictureEntry& entry)
{
    return QByteArray::number(int(entry.id)) + ' ' + entry.name;
}

// True when `c` lies on the straight line from the panel colour to `ink`,
// which is all an antialiased edge of `ink` over the panel can produce.
bool isPanelBlend(QRgb c, const QColor& ink)
{
    const QColor p = PanelColour;
    if (ink == p)
        return c == p.rgb();
    const double dr = ink.red() - p.red();
    const double dg = ink.green() - p.green();
    const double db = ink.blue() - p.blue();
    const double t = (std::abs(dr) >= std::max(std::abs(dg), std::abs(db)))
                         ? (qRed(c) - p.red()) / dr
                         : (std::abs(dg) >= std::abs(db) ? (qGreen(c) - p.green()) / dg
                                                         : (qBlue(c) - p.blue()) / db);
    if (t < -0.01 || t > 1.01)
        return false;
    return std::abs(p.red() + t * dr - qRed(c)) <= 2 &&
           std::abs(p.green() + t * dg - qGreen(c)) <= 2 &&
           std::abs(p.blue() + t * db - qBlue(c)) <= 2;
}

QList<QPoint> corners(const QImage& image)
{
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    return {{0, 0}, {r, 0}, {0, b}, {r, b}};
}

bool isRed(QRgb c)
{
    return qRed(c) >= 180 && qGreen(c) <= 70 && qBlue(c) <= 70;
}

bool isBlue(QRgb c)
{
    return qBlue(c) - qRed(c) >= 60 && qBlue(c) - qGreen(c) >= 40;
}

bool isWhite(QRgb c)
{
    return c == qRgb(255, 255, 255);
}

// Whether any pixel within `radius` of `at` satisfies `test`.
template <typename Test> bool near(const QImage& image, QPointF at, int radius, Test test)
{
    const QPoint centre(int(std::floor(at.x())), int(std::floor(at.y())));
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            if (image.rect().contains(p) && test(image.pixel(p)))
                return true;
        }
    }
    return false;
}

// `r` from the pivot at `angle` degrees from straight up, positive rightward.
QPointF onDial(double r, double angle)
{
    const double a = angle * std::numbers::pi / 180;
    return QPointF(NeedlePivot.x() + r * std::sin(a), NeedlePivot.y() - r * std::cos(a));
}

// Bounding box of the pixels in `area` that are exactly `colour`.
QRect extentOf(const QImage& image, const QRect& area, const QColor& colour)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == colour.rgb())
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The plain search the sign lettering must agree with: every size from twice
// the box's height down, and every stretch a step at a time from 100.
FittedText fitTextStepwise(const QString& text, const QSize& box)
{
    QFont font = signFont();
    for (int px = 2 * box.height(); px >= 4; --px) {
        font.setPixelSize(px);
        font.setStretch(100);
        QRect ink = textInkBounds(text, font);
        if (ink.height() > box.height())
            continue;
        int stretch = 100;
        if (ink.width() > box.width()) {
            while (ink.width() > box.width() && stretch > 70) {
                font.setStretch(--stretch);
                ink = textInkBounds(text, font);
            }
            if (ink.width() > box.width() || ink.height() > box.height())
                continue;
        } else {
            while (stretch < 125) {
                font.setStretch(stretch + 1);
                const QRect wider = textInkBounds(text, font);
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
    return {};
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { table_ = std::make_unique<PictureTable>(); }

    void drawnAtTheirSize_data();
    void drawnAtTheirSize();
    void everyPictureAskedForExists();
    void unknownIds_data();
    void unknownIds();
    void frontPanelColours_data();
    void frontPanelColours();
    void segmentShapes_data();
    void segmentShapes();
    void annunciatorsFillTheirBox_data();
    void annunciatorsFillTheirBox();
    void dialFace_data();
    void dialFace();
    void signTextFitsAsStepwise_data();
    void signTextFitsAsStepwise();

private:
    std::unique_ptr<PictureTable> table_;
};

void TestPictures::drawnAtTheirSize_data()
{
    QTest::addColumn<PictureId>("id");
    QTest::addColumn<QSize>("size");
    for (const PictureEntry& entry : pictureCatalogue())
        QTest::newRow(rowName(entry)) << entry.id << entry.size;
}

// The layout places by the catalogue's sizes without drawing: the pictures must
// come out at exactly those sizes, whether drawn now or when the program was built.
void TestPictures::drawnAtTheirSize()
{
    QFETCH(PictureId, id);
    QFETCH(QSize, size);
    const QImage drawn = drawPicture(id);
    QCOMPARE(drawn.size(), size);
    QCOMPARE(drawn.format(), QImage::Format_RGB32);
    QCOMPARE(pictureSize(id), size);
    QVERIFY(table_->contains(id));
    QCOMPARE(table_->size(id), size);
    // The table hands out what drawPicture draws, not some other picture.
    QCOMPARE(table_->picture(id), drawn);
    QCOMPARE(findPicture(id)->id, id);
    // The panel's pieces come built in, drawn at build time to the same pixels,
    // and the table holds them where the program carries them, not in a copy.
    const QImage baked = bakedPicture(id);
    QCOMPARE(!baked.isNull(), isBaked(findPicture(id)->kind));
    if (!baked.isNull()) {
        QCOMPARE(baked, drawn);
        QCOMPARE(table_->picture(id).constBits(), baked.constBits());
    }
}

// The panel, its indicators, the dial's scales and the dial's pane look their
// pictures up by id: each must find one, and of the right kind.
void TestPictures::everyPictureAskedForExists()
{
    auto isKind = [](PictureId id, PictureKind kind) {
        const PictureEntry* entry = findPicture(id);
        return entry && entry->kind == kind;
    };
    QVERIFY(isKind(PictureId::Panel, PictureKind::Background));
    QVERIFY(isKind(PictureId::Dial6Fine, PictureKind::Dial));
    for (const IndicatorEntry& entry : IndicatorTable) {
        if (entry.pictureId == PictureId::None)
            continue;
        QVERIFY2(isKind(entry.pictureId, PictureKind::Segment) ||
                     isKind(entry.pictureId, PictureKind::Annunciator),
                 qPrintable(QString::number(entry.controlId)));
    }
    for (const DialScale& scale : DialScaleTable)
        QVERIFY2(isKind(scale.scalePicture, PictureKind::Dial),
                 qPrintable(QString::number(int(scale.scalePicture))));
}

void TestPictures::unknownIds_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("no picture") << int(PictureId::None);
    QTest::newRow("below the range") << 132;
    QTest::newRow("gap at 137") << 137;
    QTest::newRow("gap at 162") << 162;
    QTest::newRow("gap at 165") << 165;
    QTest::newRow("above the range") << 177;
    QTest::newRow("negative") << -134;
}

void TestPictures::unknownIds()
{
    QFETCH(int, number);
    const PictureId id{number};
    QVERIFY(!findPicture(id));
    QVERIFY(!pictureSize(id).isValid());
    QVERIFY(drawPicture(id).isNull());
    QVERIFY(!table_->contains(id));
    QVERIFY(table_->picture(id).isNull());
    QVERIFY(!table_->size(id).isValid());
}

void TestPictures::frontPanelColours_data()
{
    QTest::addColumn<PictureId>("id");
    QTest::addColumn<QColor>("ink");
    for (const PictureEntry& entry : pictureCatalogue()) {
        switch (entry.kind) {
        case PictureKind::Background:
            QTest::newRow(rowName(entry)) << entry.id << PanelColour;
            break;
        case PictureKind::Segment:
            QTest::newRow(rowName(entry)) << entry.id << SegmentRed;
            break;
        case PictureKind::Annunciator:
            QTest::newRow(rowName(entry)) << entry.id << QColor(Qt::black);
            break;
        case PictureKind::Dial:
            break;
        }
    }
}

// The overlay keys out exactly the panel colour, so every picture must sit on
// it and hold nothing but its ink and the ink's blends into the panel.
void TestPictures::frontPanelColours()
{
    QFETCH(PictureId, id);
    QFETCH(QColor, ink);
    const QImage image = table_->picture(id);
    for (QPoint corner : corners(image))
        QCOMPARE(image.pixelColor(corner), PanelColour);
    bool sawInk = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (!isPanelBlend(c, ink))
                QFAIL(qPrintable(QStringLiteral("stray colour %1 at (%2, %3)")
                                     .arg(QColor(c).name())
                                     .arg(x)
                                     .arg(y)));
            sawInk = sawInk || c == ink.rgb();
        }
    }
    QVERIFY(sawInk);
}

void TestPictures::segmentShapes_data()
{
    QTest::addColumn<PictureId>("id");
    QTest::addColumn<QList<QPoint>>("lit");
    QTest::addColumn<QList<QPoint>>("unlit");
    // Pointed ends: a few pixels in from each end the middle is lit while
    // both sides are not.
    QTest::newRow("vertical segment")
        << PictureId::VerticalSegment << QList<QPoint>{{4, 24}, {4, 2}, {4, 46}}
        << QList<QPoint>{{0, 2}, {8, 2}, {0, 46}, {8, 46}};
    QTest::newRow("horizontal segment")
        << PictureId::HorizontalSegment << QList<QPoint>{{20, 4}, {2, 4}, {37, 4}}
        << QList<QPoint>{{2, 0}, {2, 8}, {37, 0}, {37, 8}};
    QTest::newRow("minus") << PictureId::Minus << QList<QPoint>{{12, 2}, {4, 2}, {20, 2}}
                           << QList<QPoint>{};
    // Round: lit out to a pixel from each edge's middle, unlit where a
    // square would reach.
    QTest::newRow("decimal point")
        << PictureId::DecimalPoint << QList<QPoint>{{4, 4}, {4, 1}, {1, 4}, {7, 4}, {4, 7}}
        << QList<QPoint>{{1, 0}, {0, 1}, {7, 0}, {8, 1}, {0, 7}, {1, 8}, {8, 7}, {7, 8}};
}

void TestPictures::segmentShapes()
{
    QFETCH(PictureId, id);
    QFETCH(QList<QPoint>, lit);
    QFETCH(QList<QPoint>, unlit);
    const QImage image = table_->picture(id);
    for (QPoint p : lit) {
        if (image.pixelColor(p) != SegmentRed)
            QFAIL(qPrintable(QStringLiteral("(%1, %2) is not lit").arg(p.x()).arg(p.y())));
    }
    for (QPoint p : unlit + corners(image)) {
        if (image.pixelColor(p) != PanelColour)
            QFAIL(qPrintable(QStringLiteral("(%1, %2) is lit").arg(p.x()).arg(p.y())));
    }
}

void TestPictures::annunciatorsFillTheirBox_data()
{
    QTest::addColumn<PictureId>("id");
    for (const PictureEntry& entry : pictureCatalogue()) {
        if (entry.kind == PictureKind::Annunciator)
            QTest::newRow(rowName(entry)) << entry.id;
    }
}

// Each sign is drawn to its box's size and centred in it: the boxes are
// tight, so a sign drawn small or off to one side stands out on the panel.
void TestPictures::annunciatorsFillTheirBox()
{
    QFETCH(PictureId, id);
    const QImage image = table_->picture(id);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGreen(image.pixel(x, y)) < PanelColour.green() / 2)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(ink.width() * 4 >= image.width() * 3, qPrintable(QString::number(ink.width())));
    QVERIFY2(ink.height() * 4 >= image.height() * 3, qPrintable(QString::number(ink.height())));
    const int leftGap = ink.left();
    const int rightGap = image.width() - 1 - ink.right();
    QVERIFY2(std::abs(leftGap - rightGap) <= 2,
             qPrintable(QStringLiteral("gaps %1 and %2").arg(leftGap).arg(rightGap)));
}

void TestPictures::dialFace_data()
{
    QTest::addColumn<PictureId>("id");
    QTest::addColumn<int>("numbersPerSide");
    using enum PictureId;
    const std::pair<PictureId, int> numbers[] = {
        {Dial6Fine, 10}, {Dial6000, 6}, {Dial4, 4},   {Dial6, 6},   {Dial10, 10},   {Dial40, 4},
        {Dial60, 6},     {Dial100, 10}, {Dial400, 4}, {Dial600, 6}, {Dial1000, 10}, {Dial4000, 4},
    };
    // Every dial of the catalogue, each with the scale it must show (0: none
    // written down here, which fails).
    for (const PictureEntry& entry : pictureCatalogue()) {
        if (entry.kind != PictureKind::Dial)
            continue;
        int n = 0;
        for (auto [id, count] : numbers) {
            if (id == entry.id)
                n = count;
        }
        QTest::newRow(rowName(entry)) << entry.id << n;
    }
}

void TestPictures::dialFace()
{
    QFETCH(PictureId, id);
    QFETCH(int, numbersPerSide);
    QVERIFY(numbersPerSide > 0);
    const QImage image = table_->picture(id);

    // White field, both outside the arc and in its middle, which the needle
    // sweeps and so is kept free of marks.
    QVERIFY(isWhite(image.pixel(100, 10)));
    QVERIFY(isWhite(image.pixel(image.width() - 100, 10)));
    for (int y = 110; y <= 160; ++y) {
        for (int x = 175; x <= 235; ++x) {
            if (!isWhite(image.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("mark at (%1, %2)").arg(x).arg(y)));
        }
    }

    // The red arc runs where the needle's tip goes, end to end.
    for (double angle : {-90.0, -60.0, -30.0, 0.0, 30.0, 60.0, 90.0}) {
        const QPointF tip = onDial(NeedleLength, angle);
        if (!near(image, tip, 1, isRed))
            QFAIL(qPrintable(QStringLiteral("no arc at %1 degrees").arg(angle)));
    }
    QVERIFY(near(image, QPointF(6, 204), 1, isRed));
    QVERIFY(near(image, QPointF(404, 204), 1, isRed));

    // The hub under the needle's pivot.
    const QRgb hub = image.pixel(NeedlePivot);
    QVERIFY(qRed(hub) < 80 && qGreen(hub) < 80 && qBlue(hub) < 80);

    // Major ticks, the only ones reaching this far in, sit at k/n of a
    // quarter turn on each side: the scale is linear in angle.
    const double majorOnly = NeedleLength - 12;
    for (int k = -numbersPerSide; k <= numbersPerSide; ++k) {
        const double angle = 90.0 * k / numbersPerSide;
        if (!near(image, onDial(majorOnly, angle), 1, isBlue))
            QFAIL(qPrintable(QStringLiteral("no major tick at %1 degrees").arg(angle)));
        if (k == numbersPerSide)
            continue;
        const double between = 90.0 * (k + 0.5) / numbersPerSide;
        if (near(image, onDial(majorOnly, between), 1, isBlue))
            QFAIL(qPrintable(QStringLiteral("major tick at %1 degrees").arg(between)));
    }

    // Teal minus top left, teal plus top right: a flat bar, and a shape as
    // tall as it is wide.
    const QRect minus = extentOf(image, QRect(0, 0, 80, 70), PanelColour);
    const QRect plus = extentOf(image, QRect(image.width() - 80, 0, 80, 70), PanelColour);
    QVERIFY(!minus.isEmpty());
    QVERIFY(!plus.isEmpty());
    QVERIFY2(minus.width() >= 3 * minus.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(minus.width()).arg(minus.height())));
    QVERIFY2(std::abs(plus.width() - plus.height()) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(plus.width()).arg(plus.height())));
}

void TestPictures::signTextFitsAsStepwise_data()
{
    QTest::addColumn<PictureId>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("box");
    // Every lettered sign and the box its text is fitted to: the picture less
    // its clear top and bottom rows, and for the degree signs less the ring.
    using enum PictureId;
    const std::tuple<PictureId, const char*, int> signs[] = {
        {Auto, "AUTO", 0},    {Micro, "μ", 0},   {Kilo, "K", 0},   {Nano, "n", 0},
        {Volt, "V", 0},       {Rel, "REL", 0},   {Ampere, "A", 0}, {Celsius, "C", 5},
        {Fahrenheit, "F", 5}, {Farad, "F", 0},   {Ohm, "Ω", 0},    {Link, "TAVRIN", 0},
        {Mega, "M", 0},       {Percent, "%", 0}, {Hertz, "Hz", 0}, {AC, "AC", 0},
        {DC, "DC", 0},        {HFE, "hFE", 0},   {Milli, "m", 0},
    };
    for (const auto& [id, text, ring] : signs) {
        const QSize size = pictureSize(id);
        QTest::newRow(rowName(*findPicture(id)))
            << id << QString::fromUtf8(text)
            << QRect(ring, 1, size.width() - ring, size.height() - 2);
    }
}

// The lettering halves the range of sizes and stretches rather than walking
// it, which finds what the walk finds only where a larger size or stretch
// never fits when a smaller one does not. Hinting breaks that for some boxes,
// so every sign is held to the walk, in its fit and in the picture drawn.
void TestPictures::signTextFitsAsStepwise()
{
    QFETCH(PictureId, id);
    QFETCH(QString, text);
    QFETCH(QRect, box);
    const FittedText stepwise = fitTextStepwise(text, box.size());
    QVERIFY2(stepwise.font.pixelSize() > 0, "the stepwise search fits nothing");
    const FittedText fitted = fitText(text, box.size());
    QCOMPARE(fitted.font.pixelSize(), stepwise.font.pixelSize());
    QCOMPARE(fitted.font.stretch(), stepwise.font.stretch());
    QCOMPARE(fitted.baseline, stepwise.baseline);

    QImage walked = blank(pictureSize(id), PanelColour);
    {
        QPainter p(&walked);
        p.setFont(stepwise.font);
        p.setPen(Qt::black);
        p.drawText(box.topLeft() + stepwise.baseline, text);
    }
    QCOMPARE(table_->picture(id).copy(box), walked.copy(box));
}

QTEST_MAIN(TestPictures)
#include "tst_picture_table.moc"
