// The A–B readout's lines in their exact words, and a span read from a written
// journal whose figures match those computed from its rows.

#include "core/analysis/cursor_readout.h"
#include "core/analysis/recording_reader.h"
#include "core/record/record_row.h"
#include "decimal_comma.h"

#include <QtTest>

#include <cmath>

// Builds small series by hand, and one by writing and re-reading a journal, then compares the text
// made from them word for word. The table-driven tests pin the formatting of durations, integrals
// and span statistics separately, while the others go through cursorReadout, which puts those
// pieces into its lines. Expected clock times hold because the timestamps and the series share one
// fixed offset of an hour, whatever zone the machine is in. SpanStatistics is made known to the
// meta-type system so that it can be a table column.
Q_DECLARE_METATYPE(SpanStatistics)

namespace {

// Milliseconds since the epoch for a time of day on one fixed date at UTC+1. It must agree with
// the 60 minutes given to the series, or the readout would show another hour than the one written
// in the test.
std::int64_t at(QTime time)
{
    return QDateTime(QDate(2026, 12, 17), time, QTimeZone(3600)).toMSecsSinceEpoch();
}

// The two readings lie 365491 ms apart, which is where the expected "6 min 5.491 s" comes from.
// Both carry three decimals.
Series twoReadings(double a, double b, const QString& unit)
{
    Series s;
    s.unit = unit;
    s.timeMs = {at(QTime(12, 3, 4, 512)), at(QTime(12, 9, 10, 3))};
    s.value = {a, b};
    s.decimals = {3, 3};
    s.utcOffsetMin = {60, 60};
    return s;
}

} // namespace

class TestCursorReadout : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the test functions if it fails, so a locale that did not
    // load cannot pass as a comma run.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void linesInTheirWords();
    void spanLine_data();
    void spanLine();
    void durations_data();
    void durations();
    void integrals_data();
    void integrals();
    void spanOfAWrittenJournal();
    void autorangeBetweenTheCursors();
};

void TestCursorReadout::linesInTheirWords()
{
    const Series s = twoReadings(4.235, 3.902, QStringLiteral("V"));
    // Without cursors there are no lines, and with A alone just its own reading; the delta and
    // span lines need both.
    QCOMPARE(cursorReadout(s, std::nullopt, std::nullopt), QStringList());
    QCOMPARE(cursorReadout(s, 0, std::nullopt), QStringList{"A 12:03:04.512 4.235 V"});
    const QStringList lines = cursorReadout(s, 0, 1);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("A 12:03:04.512 4.235 V"));
    QCOMPARE(lines[1], QStringLiteral("B 12:09:10.003 3.902 V"));
    QCOMPARE(lines[2], QStringLiteral("\u0394t 6 min 5.491 s  \u0394V -0.333 V"));
    QVERIFY(lines[3].startsWith(QStringLiteral("span 2 readings  min 3.902 V  max 4.235 V")));

    // B before A: the delta runs backwards, the span is the same.
    const QStringList back = cursorReadout(s, 1, 0);
    // One leading minus covers the whole duration; the minutes and seconds are not signed
    // separately.
    QCOMPARE(back[2], QStringLiteral("\u0394t -6 min 5.491 s  \u0394V 0.333 V"));
    QCOMPARE(back[3], lines[3]);

    // An overload has no number to subtract, so the value delta becomes a word while the time
    // delta is still given.
    const Series over = twoReadings(OverloadHigh, 1.0, QStringLiteral("M\u03A9"));
    const QStringList o = cursorReadout(over, 0, 1);
    QCOMPARE(o[0], QStringLiteral("A 12:03:04.512 0L M\u03A9"));
    QCOMPARE(o[2], QStringLiteral("\u0394t 6 min 5.491 s  \u0394M\u03A9 overload"));
}

void TestCursorReadout::spanLine_data()
{
    QTest::addColumn<SpanStatistics>("statistics");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("line");

    SpanStatistics cell;
    cell.count = cell.measured = 731;
    cell.min = 3.85;
    cell.max = 4.5;
    cell.mean = 4.1013;
    cell.sigma = 0.18204;
    cell.integralHours = 0.415713;
    cell.decimals = 3;
    QTest::newRow("the cell") << cell << "V"
                              << "span 731 readings  min 3.850 V  max 4.500 V  mean 4.101 V  "
                                 "\u03C3 0.182 V  \u222B 0.4157 V\u00B7h";
    // The decimals apply to min, max, mean and sigma, so 0.18204 shrinks to 0.2. The integral
    // ignores them and keeps four significant digits: 12.3449 gives 12.34.
    SpanStatistics current = cell;
    current.decimals = 1;
    current.integralHours = 12.3449;
    QTest::newRow("one decimal, amperes") << current << "A"
                                          << "span 731 readings  min 3.9 A  max 4.5 A  mean 4.1 A  "
                                             "\u03C3 0.2 A  \u222B 12.34 A\u00B7h";
    // Here measured keeps its default while count is 1: the reading is counted, but there are no
    // figures to print.
    SpanStatistics lone;
    lone.count = 1;
    QTest::newRow("only overloads") << lone << "V"
                                    << "span 1 reading  no measured value";
}

void TestCursorReadout::spanLine()
{
    QFETCH(SpanStatistics, statistics);
    QFETCH(QString, unit);
    // The leading :: is needed because inside the class the plain name finds this test slot, not
    // the function under test.
    QTEST(::spanLine(statistics, unit), "line");
}

void TestCursorReadout::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("under a second") << qint64(250) << "0.250 s";
    QTest::newRow("minutes") << qint64(365491) << "6 min 5.491 s";
    QTest::newRow("whole hours keep their minutes") << qint64(7200000) << "2 h 0 min 0.000 s";
    // 97445000 ms is 86400000 for the day, 10800000 for three hours, 240000 for four minutes and
    // 5000 for the seconds.
    QTest::newRow("days") << qint64(97445000) << "1 d 3 h 4 min 5.000 s";
    QTest::newRow("backwards") << qint64(-1500) << "-1.500 s";
}

void TestCursorReadout::durations()
{
    QFETCH(qint64, ms);
    QTEST(durationText(ms), "text");
}

void TestCursorReadout::integrals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("below one") << 0.415713 << "V"
                               << "0.4157 V\u00B7h";
    QTest::newRow("tens") << 12.3449 << "mA"
                          << "12.34 mA\u00B7h";
    // 1234.5 is an exact tie in binary, so 1235 requires rounding halves away from zero;
    // half-to-even would give 1234.
    QTest::newRow("thousands") << 1234.5 << "W"
                               << "1235 W\u00B7h";
    // Zero has no leading digit to count significant figures from, and is written with four
    // decimals.
    QTest::newRow("zero") << 0.0 << "V"
                          << "0.0000 V\u00B7h";
    QTest::newRow("negative") << -0.00123456 << "A"
                              << "-0.001235 A\u00B7h";
    QTest::newRow("no unit") << 2.0 << ""
                             << "2.000 h";
}

void TestCursorReadout::integrals()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QTEST(integralText(value, unit), "text");
}

void TestCursorReadout::spanOfAWrittenJournal()
{
    // A journal as the app writes it, read back; the span line from the reader's
    // series equals one made from the written rows' own numbers.
    QByteArray bytes = recordHeader(RecordFormat::Tsv).toUtf8();
    std::vector<double> written;
    LocalTime t{2026, 12, 4, 17, 12, 0, 0, 0, 3600};
    for (int i = 0; i < 1000; ++i) {
        // Rounded to the three decimals the row is written with, so that the figures computed
        // below start from the same numbers the reader gets back.
        const double v = std::round((4.2 - i * 0.0004 + 0.003 * std::sin(i)) * 1000) / 1000;
        written.push_back(v);
        t.second = std::uint16_t(i % 60);
        // The last row, 999, falls at 16 min 39 s, so the hour never has to carry.
        t.minute = std::uint16_t(i / 60);
        bytes +=
            recordLine(RecordFormat::Tsv, t, std::uint64_t(i), MeterReading{v, 3, Mode::DcVolt})
                .toUtf8();
    }
    RecordingReader reader;
    reader.feed(bytes);
    const RecordingSeries recording = reader.finish();
    QCOMPARE(recording.series.size(), std::size_t(1));
    const Series& s = recording.series.front();

    // Both ends count: 930 - 200 + 1 = 731 readings, but only 730 one-second intervals for the
    // area.
    const std::size_t a = 200, b = 930;
    double sum = 0, squares = 0, area = 0, low = 1e9, high = -1e9;
    for (std::size_t i = a; i <= b; ++i) {
        sum += written[i];
        low = std::min(low, written[i]);
        high = std::max(high, written[i]);
        // Trapezoids between neighbours, divided by 3600 to turn volt-seconds into volt-hours. The
        // first reading has no left neighbour inside the span.
        if (i > a)
            area += (written[i] + written[i - 1]) / 2 / 3600; // one second apart
    }
    const double mean = sum / 731;
    // A second pass, since the mean must be known first. Sigma divides by the full count of 731,
    // not by one less.
    for (std::size_t i = a; i <= b; ++i)
        squares += (written[i] - mean) * (written[i] - mean);
    const QString expected =
        QStringLiteral("span 731 readings  min %1 V  max %2 V  mean %3 V  \u03C3 %4 V  \u222B %5")
            .arg(QString::number(low, 'f', 3), QString::number(high, 'f', 3),
                 QString::number(mean, 'f', 3), QString::number(std::sqrt(squares / 731), 'f', 3),
                 integralText(area, QStringLiteral("V")));
    QCOMPARE(cursorReadout(s, a, b).at(3), expected);
    // Row 200 is 200 s after 12:00:00, hence 12:03:20.
    QCOMPARE(cursorReadout(s, a, b).at(0),
             QStringLiteral("A 12:03:20.000 %1 V").arg(QString::number(written[a], 'f', 3)));
}

// Each cursor says its reading as the meter showed it; across an autorange the
// difference and the span are written in the finer unit.
void TestCursorReadout::autorangeBetweenTheCursors()
{
    Series s;
    s.quantity = Quantity::DcVoltage;
    s.unit = QStringLiteral("V");
    // Each index stands for one way of showing the quantity, with the power of ten that relates
    // its unit to the series unit: 0 for V, -3 for mV.
    const std::uint8_t volts = s.shownIndex({QStringLiteral("DCV V"), QStringLiteral("V"), 0});
    const std::uint8_t millivolts =
        s.shownIndex({QStringLiteral("DCV mV"), QStringLiteral("mV"), -3});
    // The value is handed over as displayed, in the unit of its index, with that range's own
    // decimals.
    s.append(at(QTime(12, 3, 4, 512)), 60, 1.002, 3, 0, volts);
    s.append(at(QTime(12, 3, 5, 512)), 60, 999.4, 1, 1, millivolts);
    const QStringList lines = cursorReadout(s, 0, 1);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("A 12:03:04.512 1.002 V"));
    QCOMPARE(lines[1], QStringLiteral("B 12:03:05.512 999.4 mV"));
    // In millivolts 1.002 V is 1002.0, and 999.4 - 1002.0 = -2.6.
    QCOMPARE(lines[2], QStringLiteral("\u0394t 1.000 s  \u0394mV -2.6 mV"));
    // Sigma is half the difference of the two readings, 1.3. The integral is the mean over one
    // second: 1000.7 / 3600 = 0.27797, written 0.2780.
    QCOMPARE(lines[3], QStringLiteral("span 2 readings  min 999.4 mV  max 1002.0 mV  "
                                      "mean 1000.7 mV  \u03C3 1.3 mV  \u222B 0.2780 mV\u00B7h"));
}

// Creates a QCoreApplication before the tests run, which sets the locale that initTestCase checks,
// without needing a display.
QTEST_GUILESS_MAIN(TestCursorReadout)
#include "tst_cursor_readout.moc"
