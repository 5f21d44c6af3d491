// The front panel's pixel layout, checked against worked examples.

#include "core/indicator_table.h"
#include "core/panel_layout.h"

#include <QtTest>

#include <map>

namespace {

// The pictures' sizes the layout places by.
QSize pictureSize(int id)
{
    static const std::map<int, QSize> sizes = {
        {134, {347, 152}}, {135, {9, 49}},  {136, {40, 9}},  {160, {25, 5}},  {161, {9, 9}},
        {138, {40, 15}},   {139, {10, 13}}, {140, {12, 18}}, {141, {10, 13}}, {142, {13, 18}},
        {143, {29, 14}},   {144, {14, 18}}, {145, {15, 18}}, {146, {15, 18}}, {147, {10, 18}},
        {148, {15, 18}},   {149, {57, 14}}, {150, {16, 18}}, {151, {18, 18}}, {152, {16, 12}},
        {153, {23, 18}},   {154, {16, 13}}, {155, {21, 15}}, {156, {21, 14}}, {157, {25, 15}},
        {158, {30, 14}},   {159, {16, 13}},
    };
    const auto it = sizes.find(id);
    // An id that is not listed yields an invalid size of -1 x -1, not 0 x 0.
    return it == sizes.end() ? QSize() : it->second;
}

// Builds the one set of measurements behind every expected pixel here: a 500 x 250 view, a 347 x
// 152 picture, 81 x 28 buttons and 26-pixel labels. Only `wide` varies, so changing any other
// number means working out the expected positions again.
PanelMetrics example(bool wide)
{
    PanelMetrics m;
    m.W = 500;
    m.H = 250;
    m.bw = 81;
    m.bh = 28;
    m.gw = 347;
    m.gh = 152;
    m.tw = 26;
    m.wide = wide;
    return m;
}

} // namespace

// Lays out the same example panel wide and narrow. The wide indicator positions are spelled out
// one by one; the narrow ones are checked only relative to them, so a deliberate move of a wide
// indicator needs its row changed here.
class TestPanelLayout : public QObject {
    Q_OBJECT

private slots:
    void wideExample_data();
    void wideExample();
    void everyIndicatorHasItsPictureSize();
    void narrowShiftsDigitsAndUnitsLeft();
    void buttonsAndBackground_data();
    void buttonsAndBackground();
    void wideLabelsAndBoxesInQuarters();
    void narrowLabelsAndBoxesInEighths();
    void dialogUnits();
};

void TestPanelLayout::wideExample_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("at");
    using namespace Indicator;
    // Digits count from 1 and stand 60 pixels apart: segment a is at x 40 for digit 1 and at 40 +
    // 3 * 60 = 220 for digit 4. The decimal points keep the same step, 86 and 206 for digits 1 and
    // 3.
    QTest::newRow("digit 1 a") << digitSegment(1, 'a') << QPoint(40, 54);
    QTest::newRow("digit 1 b") << digitSegment(1, 'b') << QPoint(77, 58);
    QTest::newRow("digit 1 c") << digitSegment(1, 'c') << QPoint(77, 107);
    QTest::newRow("digit 1 d") << digitSegment(1, 'd') << QPoint(40, 151);
    QTest::newRow("digit 1 e") << digitSegment(1, 'e') << QPoint(34, 107);
    QTest::newRow("digit 1 f") << digitSegment(1, 'f') << QPoint(34, 58);
    QTest::newRow("digit 1 g") << digitSegment(1, 'g') << QPoint(40, 103);
    QTest::newRow("digit 4 a") << digitSegment(4, 'a') << QPoint(220, 54);
    QTest::newRow("minus") << Minus << QPoint(6, 103);
    QTest::newRow("point after digit 1") << decimalPoint(1) << QPoint(86, 152);
    QTest::newRow("point after digit 3") << decimalPoint(3) << QPoint(206, 152);
    QTest::newRow("battery") << Battery << QPoint(5, 35);
    QTest::newRow("AC") << AC << QPoint(5, 75);
    QTest::newRow("diode") << Diode << QPoint(5, 112);
    QTest::newRow("sound") << Sound << QPoint(5, 136);
    QTest::newRow("AUTO") << Auto << QPoint(40, 35);
    QTest::newRow("link mark") << Link << QPoint(91, 35);
    QTest::newRow("DC") << DC << QPoint(160, 35);
    QTest::newRow("REL") << Rel << QPoint(220, 35);
    QTest::newRow("percent") << Percent << QPoint(269, 54);
    QTest::newRow("hFE") << HFE << QPoint(289, 54);
    QTest::newRow("Fahrenheit") << Fahrenheit << QPoint(269, 74);
    QTest::newRow("Celsius") << Celsius << QPoint(286, 74);
    QTest::newRow("milli") << Milli << QPoint(269, 117);
    // Micro and milli share one place, so the indicators cannot be required never to overlap.
    QTest::newRow("micro shares milli's place") << Micro << QPoint(269, 117);
    QTest::newRow("volt") << Volt << QPoint(287, 112);
    QTest::newRow("ampere") << Ampere << QPoint(300, 112);
    QTest::newRow("nano") << Nano << QPoint(315, 117);
    QTest::newRow("farad") << Farad << QPoint(326, 112);
    QTest::newRow("kilo") << Kilo << QPoint(269, 136);
    QTest::newRow("mega") << Mega << QPoint(283, 136);
    QTest::newRow("ohm") << Ohm << QPoint(301, 136);
    QTest::newRow("hertz") << Hertz << QPoint(317, 136);
}

void TestPanelLayout::wideExample()
{
    QFETCH(int, index);
    QFETCH(QPoint, at);
    const PanelLayout layout = layoutPanel(example(true), pictureSize);
    // The three base lines come first: a shift in one of them moves many indicators, and is then
    // reported as itself rather than as a wrong single position.
    QCOMPARE(layout.top, 35);
    QCOMPARE(layout.digitTop, 54);
    QCOMPARE(layout.unitLeft, 269);
    QCOMPARE(layout.indicators[std::size_t(index)].topLeft(), at);
}

void TestPanelLayout::everyIndicatorHasItsPictureSize()
{
    const PanelLayout layout = layoutPanel(example(true), pictureSize);
    int placed = 0;
    for (int i = 0; i < IndicatorCount; ++i) {
        const IndicatorEntry& entry = IndicatorTable[std::size_t(i)];
        const QRect r = layout.indicators[std::size_t(i)];
        // A table entry without a control takes no place on the panel; its rectangle must stay
        // null, with zero width and height.
        if (entry.controlId == 0) {
            QVERIFY(r.isNull());
            continue;
        }
        QCOMPARE(r.size(), pictureSize(entry.pictureId));
        // QRect::right() is left + width - 1, so the last column allowed is 346 in the 347-pixel
        // picture.
        QVERIFY2(r.left() >= 0 && r.right() < 347, qPrintable(QString::number(i)));
        ++placed;
    }
    // Keeps the loop from passing by skipping: an entry that loses its control id would otherwise
    // go unnoticed.
    QCOMPARE(placed, 54);
}

void TestPanelLayout::narrowShiftsDigitsAndUnitsLeft()
{
    const PanelLayout wide = layoutPanel(example(true), pictureSize);
    const PanelLayout narrow = layoutPanel(example(false), pictureSize);
    const int leftColumn[] = {Indicator::Battery, Indicator::AC, Indicator::Diode,
                              Indicator::Sound};
    for (int i = 0; i < IndicatorCount; ++i) {
        const QRect w = wide.indicators[std::size_t(i)];
        const QRect n = narrow.indicators[std::size_t(i)];
        if (w.isNull())
            continue;
        QCOMPARE(n.y(), w.y());
        // The left column goes to the very edge, x 0, while everything else moves 5 pixels left;
        // the minus sign, for one, goes from 6 to 1.
        const bool inLeftColumn =
            std::find(std::begin(leftColumn), std::end(leftColumn), i) != std::end(leftColumn);
        QCOMPARE(n.x(), inLeftColumn ? 0 : w.x() - 5);
    }
}

void TestPanelLayout::buttonsAndBackground_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QList<int>>("buttonsX");
    QTest::addColumn<QRect>("background");
    // Quarters of the 500-pixel view give 125, 250 and 375; the first button keeps a margin of 5
    // instead of 0.
    QTest::newRow("wide: quarters of the view")
        << true << QList<int>{5, 125, 250, 375} << QRect(0, 0, 347, 197);
    // 86 and 173 are a quarter and a half of 347, rounded down; the last position, 256, does not
    // follow from that division. The first button covers x 5 to 85, so the second starts right
    // beside it. The background is 5 pixels narrower, as the digits have moved left by 5.
    QTest::newRow("narrow: quarters of the picture")
        << false << QList<int>{5, 86, 173, 256} << QRect(0, 0, 342, 197);
}

void TestPanelLayout::buttonsAndBackground()
{
    QFETCH(bool, wide);
    QFETCH(QList<int>, buttonsX);
    QFETCH(QRect, background);
    const PanelLayout layout = layoutPanel(example(wide), pictureSize);
    const QRect buttons[] = {layout.start, layout.stop, layout.reset, layout.exit};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(buttons[i], QRect(buttonsX[i], 198, 81, 28));
    }
    QCOMPARE(layout.background, background);
}

void TestPanelLayout::wideLabelsAndBoxesInQuarters()
{
    const PanelLayout l = layoutPanel(example(true), pictureSize);
    const QRect labels[] = {l.maxLabel, l.maxTimeLabel, l.minLabel, l.minTimeLabel};
    const QRect boxes[] = {l.maxValueBox, l.maxTimeBox, l.minValueBox, l.minTimeBox};
    for (int row = 0; row < 4; ++row) {
        // Four rows of 152 / 4 = 38 pixels fill the picture's height, starting one pixel to the
        // right of it.
        QCOMPARE(labels[row], QRect(348, 38 * row, 26, 38));
        // The box begins 3 pixels after its label, 348 + 26 + 3 = 377, and is 122 wide, which ends
        // it just short of the view's right edge at 500.
        QCOMPARE(boxes[row], QRect(377, 38 * row, 500 - 347 - 26 - 5, 38));
    }
}

void TestPanelLayout::narrowLabelsAndBoxesInEighths()
{
    const PanelLayout l = layoutPanel(example(false), pictureSize);
    const int e = 250 / 8; // 31
    // Labels and boxes are stacked here, from x 343, one past the 342-pixel background. This first
    // label is a full 31 high although its box starts at 21; the later labels are 21 high, and
    // each item starts where the one before it ends: 21, 52, 73, 104, 125, 156, 177.
    QCOMPARE(l.maxLabel, QRect(343, 0, 26, e));
    QCOMPARE(l.maxValueBox, QRect(343, e - 10, 500 - 347 + 2, e));
    QCOMPARE(l.maxTimeLabel, QRect(343, 2 * e - 10, 26, e - 10));
    QCOMPARE(l.maxTimeBox, QRect(343, 3 * e - 20, 155, e));
    QCOMPARE(l.minLabel, QRect(343, 4 * e - 20, 26, e - 10));
    QCOMPARE(l.minValueBox, QRect(343, 5 * e - 30, 155, e));
    QCOMPARE(l.minTimeLabel, QRect(343, 6 * e - 30, 26, e - 10));
    QCOMPARE(l.minTimeBox, QRect(343, 7 * e - 40, 155, e));
}

void TestPanelLayout::dialogUnits()
{
    // The classic dialog font (base units 6 x 13): a 54 x 17 button is 81 x 28 pixels.
    QCOMPARE(dialogUnitsToPixels(54, 17, 6, 13), QSize(81, 28));
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height, rounded to nearest: 17 * 6 / 4 = 25.5 gives 26, and 8 * 13 / 8 = 13. The results are
    // the button and label sizes that example() uses.
    QCOMPARE(dialogUnitsToPixels(17, 8, 6, 13), QSize(26, 13));
}

QTEST_GUILESS_MAIN(TestPanelLayout)
#include "tst_panel_layout.moc"
