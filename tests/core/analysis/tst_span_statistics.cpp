// Span statistics: count, extremes, mean, population σ and the time integral in
// unit·hours, joined only where the trace is; checked against sums made the plain
// way.

#include "core/analysis/recording_reader.h"
#include "core/analysis/span_statistics.h"
#include "core/record/record_row.h"

#include <QtTest>

#include <cmath>
#include <iterator>

namespace {

Series everySecond(const std::vector<double>& values, std::vector<std::uint32_t> breaks = {})
{
    Series s;
    s.unit = QStringLiteral("V");
    for (std::size_t i = 0; i < values.size(); ++i)
        s.timeMs.push_back(std::int64_t(i) * 1000);
    s.value = values;
    s.decimals.assign(values.size(), 3);
    s.utcOffsetMin.assign(values.size(), 0);
    s.breaksBefore = std::move(breaks);
    return s;
}

} // namespace

class TestSpanStatistics : public QObject {
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void agreesWithTwoPassSums();
    void autorangeInsideTheSpan();
};

void TestSpanStatistics::figures_data()
{
    QTest::addColumn<QList<double>>("values"); // one a second
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("integral"); // V·h

    const double inf = OverloadHigh;
    QTest::newRow("two readings a second apart")
        << QList<double>{2.0, 4.0} << QList<int>{} << 0 << 1 << 2 << 2.0 << 4.0 << 3.0 << 1.0
        << 3.0 / 3600;
    QTest::newRow("cursors in either order") << QList<double>{2.0, 4.0} << QList<int>{} << 1 << 0
                                             << 2 << 2.0 << 4.0 << 3.0 << 1.0 << 3.0 / 3600;
    QTest::newRow("one reading: no area")
        << QList<double>{5.0} << QList<int>{} << 0 << 0 << 1 << 5.0 << 5.0 << 5.0 << 0.0 << 0.0;
    QTest::newRow("inner span only") << QList<double>{100, 1, 2, 3, 100} << QList<int>{} << 1 << 3
                                     << 3 << 1.0 << 3.0 << 2.0 << std::sqrt(2.0 / 3) << 4.0 / 3600;
    QTest::newRow("an overload is counted, not measured, and cuts the area")
        << QList<double>{1, 1, inf, 1, 1} << QList<int>{} << 0 << 4 << 5 << 1.0 << 1.0 << 1.0 << 0.0
        << 2.0 / 3600;
    QTest::newRow("no area across a gap") << QList<double>{1, 1, 1, 1} << QList<int>{2} << 0 << 3
                                          << 4 << 1.0 << 1.0 << 1.0 << 0.0 << 2.0 / 3600;
    QTest::newRow("a gap before the span does not cut it")
        << QList<double>{1, 1, 1, 1} << QList<int>{1} << 1 << 3 << 3 << 1.0 << 1.0 << 1.0 << 0.0
        << 2.0 / 3600;
    QTest::newRow("far from zero, small swing: σ exact")
        << QList<double>{1e6 + 0.001, 1e6 + 0.003} << QList<int>{} << 0 << 1 << 2 << 1e6 + 0.001
        << 1e6 + 0.003 << 1e6 + 0.002 << 0.001 << (1e6 + 0.002) / 3600;
    QTest::newRow("last beyond the end is the end") << QList<double>{1, 3} << QList<int>{} << 0 << 9
                                                    << 2 << 1.0 << 3.0 << 2.0 << 1.0 << 2.0 / 3600;
}

void TestSpanStatistics::figures()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, breaks);
    QFETCH(int, first);
    QFETCH(int, last);

    std::vector<std::uint32_t> b(breaks.begin(), breaks.end());
    const Series s = everySecond(std::vector<double>(values.begin(), values.end()), b);
    const SpanStatistics got = spanStatistics(s, std::size_t(first), std::size_t(last));
    QTEST(int(got.count), "count");
    QTEST(got.min, "min");
    QTEST(got.max, "max");
    QFETCH(double, mean);
    QFETCH(double, sigma);
    QFETCH(double, integral);
    QVERIFY2(std::abs(got.mean - mean) < 1e-9, qPrintable(QString::number(got.mean, 'g', 17)));
    QVERIFY2(std::abs(got.sigma - sigma) < 1e-9, qPrintable(QString::number(got.sigma, 'g', 17)));
    QVERIFY2(std::abs(got.integralHours - integral) < 1e-12,
             qPrintable(QString::number(got.integralHours, 'g', 17)));
    QCOMPARE(got.decimals, 3);
}

void TestSpanStatistics::agreesWithTwoPassSums()
{
    // A discharge curve with noise, every second for two hours.
    std::vector<double> values;
    for (int i = 0; i < 7200; ++i)
        values.push_back(4.2 - 0.5 * i / 7200.0 + 0.01 * std::sin(i * 0.7));
    const Series s = everySecond(values);
    const SpanStatistics got = spanStatistics(s, 100, 6999);

    double sum = 0, area = 0;
    for (int i = 100; i <= 6999; ++i)
        sum += values[i];
    const double mean = sum / 6900;
    double squares = 0;
    for (int i = 100; i <= 6999; ++i)
        squares += (values[i] - mean) * (values[i] - mean);
    for (int i = 101; i <= 6999; ++i)
        area += (values[i] + values[i - 1]) / 2 / 3600;
    QCOMPARE(got.count, std::size_t(6900));
    QVERIFY(std::abs(got.mean - mean) < 1e-12);
    QVERIFY(std::abs(got.sigma - std::sqrt(squares / 6900)) < 1e-12);
    QVERIFY(std::abs(got.integralHours - area) < 1e-12);
}

// A battery read in volts that the meter ranged into millivolts for a while: the
// journal opens as one series, and a span across the millivolt part counts those
// readings, in volts, with the integral running through them.
void TestSpanStatistics::autorangeInsideTheSpan()
{
    QByteArray bytes = recordHeader(RecordFormat::Tsv).toUtf8();
    const MeterReading rows[] = {{1.200, 3, Mode::DcVolt},      {1.000, 3, Mode::DcVolt},
                                 {900.0, 1, Mode::DcMillivolt}, {800.0, 1, Mode::DcMillivolt},
                                 {900.0, 1, Mode::DcMillivolt}, {1.000, 3, Mode::DcVolt}};
    for (int i = 0; i < int(std::size(rows)); ++i) {
        LocalTime t{2026, 12, 4, 17, 12, 0, std::uint16_t(i), 0, 3600};
        bytes += recordLine(RecordFormat::Tsv, t, std::uint64_t(i), rows[i]).toUtf8();
    }
    RecordingReader reader;
    reader.feed(bytes);
    const RecordingSeries recording = reader.finish();
    QCOMPARE(recording.series.size(), std::size_t(1));
    const Series& series = recording.series.front();

    const SpanStatistics s = spanStatistics(series, 1, 5);
    QCOMPARE(s.count, std::size_t(5));
    QCOMPARE(s.measured, std::size_t(5));
    QCOMPARE(s.min, 0.8);
    QCOMPARE(s.max, 1.0);
    QCOMPARE(s.mean, 0.92);
    // Four trapezoids a second wide: 0.95 + 0.85 + 0.85 + 0.95 V·s.
    QVERIFY(std::abs(s.integralHours - 3.6 / 3600) < 1e-12);
    // Written in the finer unit, as precise as its readings: 900.0 mV needs one
    // decimal, 1.000 V none in mV.
    QCOMPARE(s.unit, QStringLiteral("mV"));
    QCOMPARE(s.power, -3);
    QCOMPARE(s.decimals, 1);

    // A span in volts alone stays in volts.
    const SpanStatistics v = spanStatistics(series, 0, 1);
    QCOMPARE(v.unit, QStringLiteral("V"));
    QCOMPARE(v.power, 0);
    QCOMPARE(v.decimals, 3);
    QCOMPARE(v.mean, 1.1);
}

QTEST_GUILESS_MAIN(TestSpanStatistics)
#include "tst_span_statistics.moc"
