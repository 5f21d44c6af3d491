// The trend graph as numbers: scale choice, following the newest sample, grid and
// labels, the trace's pixels, time labels and the pointer readout.

#include "core/geometry/trend_geometry.h"
#include "decimal_comma.h"

#include <QtTest>

#include <memory>

namespace {

// A 450 x 300 graph window less its 20-px scroll bar: plot height 229, zero line 114.
const QSize Client(450, 280);

LocalTime clockAt(int hour, int minute, int second)
{
    LocalTime t;
    t.hour = std::uint16_t(hour);
    t.minute = std::uint16_t(minute);
    t.second = std::uint16_t(second);
    return t;
}

std::unique_ptr<SampleStore> storeOf(const QList<double>& values)
{
    auto store = std::make_unique<SampleStore>();
    for (int i = 0; i < values.size(); ++i)
        store->appendSample(values[i], clockAt(9, 7, i % 60));
    return store;
}

// "x:top-bottom" for each run, in drawing order.
QString describe(const std::vector<TraceRun>& trace)
{
    QStringList parts;
    for (const TraceRun& r : trace)
        parts << QStringLiteral("%1:%2-%3").arg(r.x).arg(r.top).arg(r.bottom);
    return parts.join(u' ');
}

} // namespace

class TestTrendGeometry : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void chooseScale_data();
    void chooseScale();
    void gridAndLabels();
    void followNewest_data();
    void followNewest();
    void trace_data();
    void trace();
    void timeLabelsEvery55Columns();
    void pointerReadout_data();
    void pointerReadout();
};

void TestTrendGeometry::chooseScale_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("fullScale");

    QTest::newRow("DCV V 4.2 takes 40") << 1 << 4.2 << 40.0;
    QTest::newRow("DCV V exactly 4 keeps 4: the bound is inclusive") << 1 << 4.0 << 4.0;
    QTest::newRow("DCV V overload takes the last, 1000") << 1 << 999999.0 << 1000.0;
    QTest::newRow("ACV V 401 takes 1000") << 3 << 401.0 << 1000.0;
    QTest::newRow("ACA A exactly 10 gives 10") << 8 << 10.0 << 10.0;
    QTest::newRow("ACA A 10.001 gives 400") << 8 << 10.001 << 400.0;
    QTest::newRow("ACA A 5000 gives 4000") << 8 << 5000.0 << 4000.0;
    QTest::newRow("DCV mV has one scale, even when passed") << 2 << 9999.0 << 400.0;
    QTest::newRow("OHM K 41 takes the last of three") << 12 << 41.0 << 400.0;
    QTest::newRow("CAP nF 6.5 takes 60") << 14 << 6.5 << 60.0;
    QTest::newRow("DUTY is 100") << 19 << 50.0 << 100.0;
    QTest::newRow("TMP F 0 takes 40") << 23 << 0.0 << 40.0;
    QTest::newRow("no define is 4 whatever x") << 0 << 123.0 << 4.0;
    QTest::newRow("CAP mF 7 takes 60") << int(Mode::Millifarad) << 7.0 << 60.0;
    QTest::newRow("POWER W 120 takes 400") << int(Mode::Watt) << 120.0 << 400.0;
    QTest::newRow("LOOP % is 100") << int(Mode::LoopPercent) << 50.0 << 100.0;
    QTest::newRow("hFE is 1000") << int(Mode::TransistorGain) << 250.0 << 1000.0;
    QTest::newRow("first mode past the table is 4") << ModeCount << 123.0 << 4.0;
    QTest::newRow("mode 255 is 4") << 255 << 0.0 << 4.0;
}

void TestTrendGeometry::chooseScale()
{
    QFETCH(int, mode);
    QFETCH(double, x);
    QFETCH(double, fullScale);
    const std::uint16_t index = ::chooseScale(x, ModeIndex(mode));
    QVERIFY(index >= 1 && index < ScaleCount);
    QCOMPARE(ScaleTable[index], fullScale);
}

void TestTrendGeometry::gridAndLabels()
{
    // MAX 3.9 and MIN -4.2 in DC volts: x = 4.2, full scale 40.
    const SampleStore store;
    const TrendPicture p = trendPicture(store, {1, 3.9, -4.2, Client, 0});
    QCOMPARE(p.fullScale, 40.0);
    QCOMPARE(p.geometry.plotHeight, 229);
    QCOMPARE(p.geometry.zeroLine, 114);
    QCOMPARE(p.axis, QRect(50, 0, 1, 229));

    const QStringList labels{"40.0", "32.0",  "24.0",  "16.0",  "8.0",  "0.0",
                             "-8.0", "-16.0", "-24.0", "-32.0", "-40.0"};
    const QList<int> lineY{0, 22, 45, 68, 91, 114, 136, 159, 182, 205, 228};
    for (int c = 0; c < GridLineCount; ++c) {
        const GridLine& g = p.grid[std::size_t(c)];
        QCOMPARE(g.label, labels[c]);
        QCOMPARE(g.line, QRect(50, lineY[c], 400, 1));
        const int labelTop = c == 0 ? -2 : lineY[c] - 6;
        QCOMPARE(g.labelTopLeft, QPoint(48 - 6 * int(labels[c].size()), labelTop));
    }
    QVERIFY(p.trace.empty());
    QVERIFY(p.timeLabels.empty());
}

void TestTrendGeometry::followNewest_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("plotWidth");
    QTest::addColumn<int>("position");

    QTest::newRow("350 samples fit 400 px: no scroll") << 350 << 400 << 0;
    QTest::newRow("the 351st scrolls to 1") << 351 << 400 << 1;
    QTest::newRow("no samples") << 0 << 400 << 0;
    QTest::newRow("mode start past count: back to 0") << -3 << 400 << 0;
    QTest::newRow("a full store at 930 px") << 30000 << 930 << 29120;
}

void TestTrendGeometry::followNewest()
{
    QFETCH(int, samples);
    QFETCH(int, plotWidth);
    QFETCH(int, position);
    QCOMPARE(::followNewest(samples, plotWidth), position);
    // The newest sample of a full store can always be scrolled into the last column.
    QVERIFY(::followNewest(SampleStore::capacity, plotWidth) <= scrollMaximum(plotWidth));
}

void TestTrendGeometry::trace_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("modeStart");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("runs");

    // Full scale 4, zero line 114: Y(0) = 114, Y(1) = 85, Y(2) = 57, Y(3) = 28.
    QTest::newRow("slot 0 is a single pixel") << QList<double>{3.0} << 0 << 0 << 450 << "50:28-28";
    QTest::newRow("a rise is drawn down-left to its neighbour, half in each column")
        << QList<double>{0.0, 2.0} << 0 << 0 << 450 << "50:114-114 51:57-85 50:86-113";
    QTest::newRow("equal neighbours: one pixel each")
        << QList<double>{1.0, 1.0} << 0 << 0 << 450 << "50:85-85 51:85-85";
    QTest::newRow("one pixel apart: the end point is left out")
        << QList<double>{1.0, 1.04} << 0 << 0 << 450 << "50:85-85 51:84-84";
    QTest::newRow("two pixels apart: one in each column, the end left out")
        << QList<double>{1.0, 1.08} << 0 << 0 << 450 << "50:85-85 51:83-83 50:84-84";
    QTest::newRow("overload on the top edge, alone")
        << QList<double>{1.0, 999999.0} << 0 << 0 << 450 << "50:85-85 51:0-0";
    QTest::newRow("negative overload at twice the zero line, alone")
        << QList<double>{1.0, -999999.0} << 0 << 0 << 450 << "50:85-85 51:228-228";
    QTest::newRow("after an overload the join runs off the top, clipped")
        << QList<double>{999999.0, 1.0} << 0 << 0 << 450 << "50:0-0 51:0-85";
    QTest::newRow("after a negative overload the join runs off the bottom, clipped")
        << QList<double>{-999999.0, 1.0} << 0 << 0 << 450 << "50:228-228 51:85-279";
    QTest::newRow("a new function joins the last sample of the old, left of the axis")
        << QList<double>{2.0, 0.0} << 1 << 0 << 450 << "50:86-114 49:58-85";
    QTest::newRow("scrolled: the first column joins its hidden neighbour")
        << QList<double>{0.0, 2.0, 2.0} << 0 << 1 << 450 << "50:57-85 49:86-113 51:57-57";
    QTest::newRow("mode start at count: nothing drawn")
        << QList<double>{1.0, 1.0} << 2 << 0 << 450 << "";
    QTest::newRow("the column past the right edge shows only its join")
        << QList<double>{0.0, 0.0, 0.0, 2.0, 2.0} << 0 << 0 << 53
        << "50:114-114 51:114-114 52:114-114 52:86-113";
}

void TestTrendGeometry::trace()
{
    QFETCH(QList<double>, values);
    QFETCH(int, modeStart);
    QFETCH(int, scroll);
    QFETCH(int, width);
    auto store = storeOf(values);
    store->setModeStart(std::uint16_t(modeStart));
    const TrendPicture p = trendPicture(*store, {1, 1.0, 0.0, QSize(width, 280), scroll});
    QCOMPARE(p.fullScale, 4.0);
    QTEST(describe(p.trace), "runs");
}

void TestTrendGeometry::timeLabelsEvery55Columns()
{
    auto store = storeOf(QList<double>(130, 0.5));
    store->setModeStart(2);
    const TrendPicture p = trendPicture(*store, {1, 0.5, 0.5, Client, 3});
    // Counted by column from the axis, not by slot: the first shows slot 2 + 3.
    QCOMPARE(p.timeLabels.size(), std::size_t(3));
    const QList<QPoint> at{{50, 231}, {105, 231}, {160, 231}};
    const QStringList texts{"09:07:05", "09:07:00", "09:07:55"};
    for (int n = 0; n < 3; ++n) {
        QCOMPARE(p.timeLabels[std::size_t(n)].topLeft, at[n]);
        QCOMPARE(p.timeLabels[std::size_t(n)].text, texts[n]);
    }
}

void TestTrendGeometry::pointerReadout_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("text");

    // Full scale 4, zero line 114.
    QTest::newRow("on the axis reads zero") << QPoint(50, 10) << 0 << "X = 0, Y = 0.000";
    QTest::newRow("left of the axis reads zero, even scrolled")
        << QPoint(20, 10) << 100 << "X = 0, Y = 0.000";
    QTest::newRow("first column on the zero line") << QPoint(51, 114) << 0 << "X = 1, Y = 0.000";
    QTest::newRow("top edge reads full scale") << QPoint(51, 0) << 0 << "X = 1, Y = 4.000";
    QTest::newRow("scrolled: the position is added")
        << QPoint(100, 57) << 250 << "X = 300, Y = 2.000";
    QTest::newRow("below the lowest line: beyond minus full scale")
        << QPoint(60, 250) << 0 << "X = 10, Y = -4.772";
}

void TestTrendGeometry::pointerReadout()
{
    QFETCH(QPoint, pointer);
    QFETCH(int, scroll);
    QTEST(::pointerReadout(pointer, scroll, 4.0, 114), "text");
}

QTEST_GUILESS_MAIN(TestTrendGeometry)
#include "tst_trend_geometry.moc"
