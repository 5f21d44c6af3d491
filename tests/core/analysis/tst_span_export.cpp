// A span written back as csv holds exactly the span's rows as the recorder wrote
// them, across an autorange too; local times come back with their offsets.

#include "core/analysis/recording_reader.h"
#include "core/analysis/span_export.h"
#include "core/record/record_row.h"
#include "decimal_comma.h"

#include <QtTest>

class TestSpanExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void rowsAsWritten_data();
    void rowsAsWritten();
    void localTimes_data();
    void localTimes();
};

void TestSpanExport::rowsAsWritten_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    QTest::newRow("all") << 0 << 39;
    QTest::newRow("a span") << 7 << 21;
    QTest::newRow("cursors the other way") << 21 << 7;
    QTest::newRow("one row") << 12 << 12;
}

void TestSpanExport::rowsAsWritten()
{
    QFETCH(int, first);
    QFETCH(int, last);

    // A resistance ranging between ohms, kilohms and megohms (one series, held in
    // ohms, each row written back in its own unit), with overloads, decimals that
    // change, an index that does not start at 0.
    QStringList rows;
    LocalTime t{2026, 12, 4, 17, 23, 59, 40, 5, -7 * 3600};
    for (int i = 0; i < 40; ++i) {
        const double value = i % 9 == 4   ? OverloadValue
                             : i % 9 == 5 ? NegativeOverloadValue
                                          : (i % 3 == 0 ? 12.5 + i : 0.125 * i);
        const int decimals = i % 3 == 0 ? 1 : 3;
        const ModeIndex mode = i % 4 == 1 ? Mode::Megohm : i % 4 == 2 ? Mode::Ohm : Mode::Kiloohm;
        rows << recordLine(RecordFormat::Csv, t, std::uint64_t(100 + i),
                           MeterReading{value, std::uint8_t(decimals), mode});
        if (++t.second == 60) {
            t.second = 0;
            t.minute = 0;
            t.hour = 0;
            t.day = 18;
        }
    }
    RecordingReader reader;
    reader.feed((recordHeader(RecordFormat::Csv) + rows.join(QString())).toUtf8());
    const RecordingSeries recording = reader.finish();
    QCOMPARE(recording.series.size(), std::size_t(1));

    const QString expected = recordHeader(RecordFormat::Csv) +
                             rows.mid(std::min(first, last), std::abs(last - first) + 1).join("");
    QCOMPARE(seriesCsv(recording.series.front(), std::size_t(first), std::size_t(last)), expected);
}

void TestSpanExport::localTimes_data()
{
    QTest::addColumn<QDateTime>("instant");

    QTest::newRow("Paris winter") << QDateTime(QDate(2026, 12, 17), QTime(9, 7, 3, 45),
                                               QTimeZone(3600));
    QTest::newRow("New York, new year's eve")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), QTimeZone(-5 * 3600));
    QTest::newRow("India, leap day")
        << QDateTime(QDate(2028, 2, 29), QTime(0, 0), QTimeZone(5 * 3600 + 1800));
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40), QTimeZone(0));
}

void TestSpanExport::localTimes()
{
    QFETCH(QDateTime, instant);
    const LocalTime t = localTimeAt(instant.toMSecsSinceEpoch(), instant.offsetFromUtc() / 60);
    QCOMPARE(t, LocalTime::fromDateTime(instant));
}

QTEST_GUILESS_MAIN(TestSpanExport)
#include "tst_span_export.moc"
