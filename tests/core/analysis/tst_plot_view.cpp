// The plot's moves as arithmetic: zoom keeps the point under the pointer, a view
// never narrows below its least span, Home fits the measured values with a margin.

#include "core/analysis/plot_view.h"

#include <QtTest>

Q_DECLARE_METATYPE(PlotView)

class TestPlotView : public QObject {
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
    void fitAllMeasuredOnly();
};

void TestPlotView::moves_data()
{
    QTest::addColumn<PlotView>("result");
    QTest::addColumn<PlotView>("expected");

    const PlotView v{1000, 2000, 0.0, 10.0};
    QTest::newRow("zoom in about the left edge")
        << zoomTime(v, 0.5, 0.0) << PlotView{1000, 1500, 0.0, 10.0};
    QTest::newRow("zoom in about the pointer at 80 %")
        << zoomTime(v, 0.5, 0.8) << PlotView{1400, 1900, 0.0, 10.0};
    QTest::newRow("zoom out about the middle")
        << zoomTime(v, 2.0, 0.5) << PlotView{500, 2500, 0.0, 10.0};
    QTest::newRow("no narrower than the least span")
        << zoomTime(v, 1e-9, 0.5) << PlotView{1495, 1505, 0.0, 10.0};
    QTest::newRow("values zoom about the top")
        << zoomValues(v, 0.5, 1.0) << PlotView{1000, 2000, 5.0, 10.0};
    QTest::newRow("pan right a tenth, values down a half")
        << pan(v, 0.1, -0.5) << PlotView{1100, 2100, -5.0, 5.0};
    QTest::newRow("follow the end") << endingAt(v, 5000) << PlotView{4000, 5000, 0.0, 10.0};
}

void TestPlotView::moves()
{
    QFETCH(PlotView, result);
    QFETCH(PlotView, expected);
    QCOMPARE(result.startMs, expected.startMs);
    QCOMPARE(result.endMs, expected.endMs);
    QCOMPARE(result.low, expected.low);
    QCOMPARE(result.high, expected.high);
}

void TestPlotView::fitAllMeasuredOnly()
{
    Series s;
    s.timeMs = {0, 1000, 2000, 3000};
    s.value = {4.0, OverloadHigh, 3.0, 5.0};
    const PlotView all = fitAll(s);
    QCOMPARE(all.startMs, 0);
    QCOMPARE(all.endMs, 3000);
    QCOMPARE(all.low, 2.9);
    QCOMPARE(all.high, 5.1);

    // A flat trace still gets a range, about its value.
    s.value = {2.0, 2.0, 2.0, 2.0};
    const PlotView flat = fitAll(s);
    QVERIFY(flat.low < 2.0 && flat.high > 2.0);
    QCOMPARE((flat.low + flat.high) / 2, 2.0);

    // Values fitted to a stretch use only its readings.
    s.value = {1.0, 9.0, 3.0, 5.0};
    const PlotView part = fitValues(s, PlotView{1500, 3000, 0, 1});
    QCOMPARE(part.low, 2.9);
    QCOMPARE(part.high, 5.1);
}

QTEST_GUILESS_MAIN(TestPlotView)
#include "tst_plot_view.moc"
