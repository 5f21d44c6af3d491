// Min/max decimation: each pixel column holds the lowest and highest of its
// readings, overloads are flagged instead of drawn, and the trace breaks where the
// series does.

#include "core/analysis/min_max_decimation.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

Series seriesOf(std::vector<std::int64_t> times, std::vector<double> values,
                std::vector<std::uint32_t> breaks = {})
{
    Series s;
    s.unit = QStringLiteral("V");
    s.timeMs = std::move(times);
    s.value = std::move(values);
    s.decimals.assign(s.timeMs.size(), 3);
    s.utcOffsetMin.assign(s.timeMs.size(), 0);
    s.breaksBefore = std::move(breaks);
    return s;
}

} // namespace

class TestMinMaxDecimation : public QObject {
    Q_OBJECT

private slots:
    void columnsAgreeWithEveryReading();
    void smallCases();
    void nothingToDraw();
};

void TestMinMaxDecimation::columnsAgreeWithEveryReading()
{
    // Uneven times and values, a few breaks; each column checked against its readings.
    QRandomGenerator random(28);
    std::vector<std::int64_t> times;
    std::vector<double> values;
    std::int64_t t = 1000;
    for (int i = 0; i < 20000; ++i) {
        t += 1 + random.bounded(40);
        times.push_back(t);
        values.push_back(random.bounded(1000.0) - 500.0);
    }
    const Series s = seriesOf(times, values, {5000, 12000, 12001});
    const std::int64_t start = times[3000] + 7;
    const std::int64_t end = times[17000];
    const int width = 731;
    const std::vector<TraceColumn> columns = decimateMinMax(s, start, end, width);

    const double pxPerMs = double(width) / double(end - start);
    std::size_t i = firstAtOrAfter(s, start);
    int lastX = -1;
    for (const TraceColumn& c : columns) {
        QVERIFY(c.x > lastX && c.x < width);
        lastX = c.x;
        double low = 1e9, high = -1e9;
        bool broke = false;
        const std::size_t first = i;
        for (; i < s.size() && s.timeMs[i] <= end &&
               std::min(width - 1, int(double(s.timeMs[i] - start) * pxPerMs)) == c.x;
             ++i) {
            low = std::min(low, s.value[i]);
            high = std::max(high, s.value[i]);
            broke = broke || (i != firstAtOrAfter(s, start) && s.breaksBeforeIndex(i));
        }
        QVERIFY(i > first);
        QCOMPARE(c.min, low);
        QCOMPARE(c.max, high);
        QCOMPARE(c.first, s.value[first]);
        QCOMPARE(c.last, s.value[i - 1]);
        QCOMPARE(c.breakBefore, broke);
    }
    QCOMPARE(i, firstAtOrAfter(s, end + 1)); // every reading in range went to a column
    QVERIFY(columns.size() > 700);           // dense data fills the width
}

void TestMinMaxDecimation::smallCases()
{
    // Ten pixels over 0..100 ms: 10 ms a column.
    const Series s = seriesOf({0, 5, 12, 15, 18, 40, 41, 99, 100},
                              {1.0, 2.0, OverloadHigh, -3.0, 4.0, OverloadLow, 0.5, 7.0, 8.0}, {5});
    const std::vector<TraceColumn> c = decimateMinMax(s, 0, 100, 10);
    QCOMPARE(c.size(), std::size_t(4));
    QCOMPARE(c[0].x, 0);
    QCOMPARE(c[0].min, 1.0);
    QCOMPARE(c[0].max, 2.0);
    QCOMPARE(c[1].x, 1);
    QVERIFY(c[1].overloadHigh && !c[1].overloadLow);
    QCOMPARE(c[1].min, -3.0);
    QCOMPARE(c[1].max, 4.0);
    QCOMPARE(c[1].first, -3.0); // the overload is no value to join
    QCOMPARE(c[2].x, 4);
    QVERIFY(c[2].breakBefore && c[2].overloadLow && c[2].measured);
    QCOMPARE(c[2].min, 0.5);
    QCOMPARE(c[3].x, 9); // the last reading stays inside the plot
    QCOMPARE(c[3].min, 7.0);
    QCOMPARE(c[3].max, 8.0);

    const std::vector<TraceColumn> only = decimateMinMax(s, 11, 13, 10);
    QCOMPARE(only.size(), std::size_t(1));
    QVERIFY(!only[0].measured && only[0].overloadHigh);
}

void TestMinMaxDecimation::nothingToDraw()
{
    const Series s = seriesOf({0, 10}, {1.0, 2.0});
    QVERIFY(decimateMinMax(s, 20, 30, 100).empty());
    QVERIFY(decimateMinMax(s, 0, 10, 0).empty());
    QVERIFY(decimateMinMax(s, 10, 0, 100).empty());
    QVERIFY(decimateMinMax(Series{}, 0, 10, 100).empty());
}

QTEST_GUILESS_MAIN(TestMinMaxDecimation)
#include "tst_min_max_decimation.moc"
