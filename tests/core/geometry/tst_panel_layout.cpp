// The front panel's pixel layout, checked against worked examples. The pictures'
// sizes come from the artwork's catalogue, as they do in the program, so the
// worked rectangles below also pin the sizes that the layout depends on.

#include "art/picture_catalogue.h"
#include "core/geometry/panel_layout.h"
#include "core/meter/indicator_table.h"

#include <QtTest>

namespace {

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

class TestPanelLayout : public QObject {
    Q_OBJECT

private slots:
    void referenceLines_data();
    void referenceLines();
    void wideExample_data();
    void wideExample();
    void everyIndicatorHasItsPictureSize();
    void narrowShiftsDigitsAndUnitsLeft();
    void buttonsAndBackground_data();
    void buttonsAndBackground();
    void labelsAndBoxes_data();
    void labelsAndBoxes();
    void dialogUnits();
};

void TestPanelLayout::referenceLines_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("digitTop");
    QTest::addColumn<int>("unitLeft");
    // top = (250 - 28 - 30 - 2 * 49 - 9 - 14) / 2; digits 14 + 5 below; units right of
    // digit 4's column (220 or 215) by 9 + 40.
    QTest::newRow("wide") << true << 35 << 54 << 269;
    QTest::newRow("narrow") << false << 35 << 54 << 264;
}

void TestPanelLayout::referenceLines()
{
    QFETCH(bool, wide);
    QFETCH(int, top);
    QFETCH(int, digitTop);
    QFETCH(int, unitLeft);
    const PanelLayout layout = layoutPanel(example(wide), pictureSize);
    QCOMPARE(layout.top, top);
    QCOMPARE(layout.digitTop, digitTop);
    QCOMPARE(layout.unitLeft, unitLeft);
}

void TestPanelLayout::wideExample_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("rect");
    using namespace Indicator;
    QTest::newRow("digit 1 a") << digitSegment(1, 'a') << QRect(40, 54, 40, 9);
    QTest::newRow("digit 1 b") << digitSegment(1, 'b') << QRect(77, 58, 9, 49);
    QTest::newRow("digit 1 c") << digitSegment(1, 'c') << QRect(77, 107, 9, 49);
    QTest::newRow("digit 1 d") << digitSegment(1, 'd') << QRect(40, 151, 40, 9);
    QTest::newRow("digit 1 e") << digitSegment(1, 'e') << QRect(34, 107, 9, 49);
    QTest::newRow("digit 1 f") << digitSegment(1, 'f') << QRect(34, 58, 9, 49);
    QTest::newRow("digit 1 g") << digitSegment(1, 'g') << QRect(40, 103, 40, 9);
    QTest::newRow("digit 4 a") << digitSegment(4, 'a') << QRect(220, 54, 40, 9);
    QTest::newRow("minus") << Minus << QRect(6, 103, 25, 5);
    QTest::newRow("point after digit 1") << decimalPoint(1) << QRect(86, 152, 9, 9);
    QTest::newRow("point after digit 3") << decimalPoint(3) << QRect(206, 152, 9, 9);
    QTest::newRow("battery") << Battery << QRect(5, 35, 25, 15);
    QTest::newRow("AC") << AC << QRect(5, 75, 21, 15);
    QTest::newRow("diode") << Diode << QRect(5, 112, 16, 13);
    QTest::newRow("sound") << Sound << QRect(5, 136, 16, 12);
    QTest::newRow("AUTO") << Auto << QRect(40, 35, 40, 15);
    QTest::newRow("link mark") << Link << QRect(91, 35, 57, 14);
    QTest::newRow("DC") << DC << QRect(160, 35, 21, 14);
    QTest::newRow("REL") << Rel << QRect(220, 35, 29, 14);
    QTest::newRow("percent") << Percent << QRect(269, 54, 18, 18);
    QTest::newRow("hFE") << HFE << QRect(289, 54, 30, 14);
    QTest::newRow("Fahrenheit") << Fahrenheit << QRect(269, 74, 15, 18);
    QTest::newRow("Celsius") << Celsius << QRect(286, 74, 15, 18);
    QTest::newRow("milli") << Milli << QRect(269, 117, 16, 13);
    QTest::newRow("micro shares milli's place") << Micro << QRect(269, 117, 10, 13);
    QTest::newRow("volt") << Volt << QRect(287, 112, 13, 18);
    QTest::newRow("ampere") << Ampere << QRect(300, 112, 14, 18);
    QTest::newRow("nano") << Nano << QRect(315, 117, 10, 13);
    QTest::newRow("farad") << Farad << QRect(326, 112, 10, 18);
    QTest::newRow("kilo") << Kilo << QRect(269, 136, 12, 18);
    QTest::newRow("mega") << Mega << QRect(283, 136, 16, 18);
    QTest::newRow("ohm") << Ohm << QRect(301, 136, 15, 18);
    QTest::newRow("hertz") << Hertz << QRect(317, 136, 23, 18);
}

void TestPanelLayout::wideExample()
{
    QFETCH(int, index);
    QFETCH(QRect, rect);
    const PanelLayout layout = layoutPanel(example(true), pictureSize);
    QCOMPARE(layout.indicators[std::size_t(index)], rect);
}

void TestPanelLayout::everyIndicatorHasItsPictureSize()
{
    const PanelLayout layout = layoutPanel(example(true), pictureSize);
    int placed = 0;
    for (int i = 0; i < IndicatorCount; ++i) {
        const IndicatorEntry& entry = IndicatorTable[std::size_t(i)];
        const QRect r = layout.indicators[std::size_t(i)];
        if (entry.controlId == 0) {
            QVERIFY(r.isNull());
            continue;
        }
        QCOMPARE(r.size(), pictureSize(entry.pictureId));
        QVERIFY2(r.left() >= 0 && r.right() < 347, qPrintable(QString::number(i)));
        ++placed;
    }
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
    QTest::newRow("wide: quarters of the view")
        << true << QList<int>{5, 125, 250, 375} << QRect(0, 0, 347, 197);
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

void TestPanelLayout::labelsAndBoxes_data()
{
    // Each label above or beside its box, in this order: MAX, its value, Time, the
    // MAX's time, MIN, its value, Time, the MIN's time.
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::newRow("wide: two columns, rows in quarters of 152")
        << true << QList<QRect>{{348, 0, 26, 38},   {377, 0, 122, 38},  {348, 38, 26, 38},
                                {377, 38, 122, 38}, {348, 76, 26, 38},  {377, 76, 122, 38},
                                {348, 114, 26, 38}, {377, 114, 122, 38}};
    QTest::newRow("narrow: one column in eighths of 250")
        << false << QList<QRect>{{343, 0, 26, 31},   {343, 21, 155, 31}, {343, 52, 26, 21},
                                 {343, 73, 155, 31}, {343, 104, 26, 21}, {343, 125, 155, 31},
                                 {343, 156, 26, 21}, {343, 177, 155, 31}};
}

void TestPanelLayout::labelsAndBoxes()
{
    QFETCH(bool, wide);
    QFETCH(QList<QRect>, rects);
    const PanelLayout l = layoutPanel(example(wide), pictureSize);
    const QList<QRect> placed{l.maxLabel, l.maxValueBox, l.maxTimeLabel, l.maxTimeBox,
                              l.minLabel, l.minValueBox, l.minTimeLabel, l.minTimeBox};
    QCOMPARE(placed, rects);
}

void TestPanelLayout::dialogUnits()
{
    // The classic dialog font (base units 6 x 13): a 54 x 17 button is 81 x 28 pixels.
    QCOMPARE(dialogUnitsToPixels(54, 17, 6, 13), QSize(81, 28));
    QCOMPARE(dialogUnitsToPixels(17, 8, 6, 13), QSize(26, 13));
}

QTEST_GUILESS_MAIN(TestPanelLayout)
#include "tst_panel_layout.moc"
