// Clock ticks for the time axis: the step keeps labels apart, ticks fall on round
// local times as recorded, and the date is shown on the first tick and where it
// changes.

#include "core/analysis/time_ticks.h"

#include <QtTest>

class TestTimeTicks : public QObject {
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void steps_data();
    void steps();
    void clockText();
};

void TestTimeTicks::ticks_data()
{
    QTest::addColumn<QDateTime>("start"); // with the recording's offset
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("dated"); // "label date" for ticks that carry a date

    const QTimeZone paris(3600);
    const QDate day(2026, 12, 17);
    QTest::newRow("ten minutes: a tick a minute")
        << QDateTime(day, QTime(12, 0, 20), paris) << qint64(180000) << 270.0
        << QStringList{"12:01", "12:02", "12:03"} << QStringList{"12:01 2026-12-17"};
    QTest::newRow("thirty seconds: every five")
        << QDateTime(day, QTime(12, 0, 1), paris) << qint64(15000) << 270.0
        << QStringList{"12:00:05", "12:00:10", "12:00:15"} << QStringList{"12:00:05 2026-12-17"};
    QTest::newRow("a second: every 500 ms with milliseconds")
        << QDateTime(day, QTime(12, 0, 0, 250), paris) << qint64(1000) << 180.0
        << QStringList{"12:00:00.500", "12:00:01.000"} << QStringList{"12:00:00.500 2026-12-17"};
    QTest::newRow("across midnight: the date where it changes")
        << QDateTime(day, QTime(23, 0), paris) << qint64(2 * 3600000) << 180.0
        << QStringList{"23:00", "00:00", "01:00"}
        << QStringList{"23:00 2026-12-17", "00:00 2026-12-18"};
    QTest::newRow("days: labelled by date")
        << QDateTime(day, QTime(6, 0), paris) << qint64(3 * 86400000LL) << 270.0
        << QStringList{"2026-12-18", "2026-12-19", "2026-12-20"} << QStringList{};
    QTest::newRow("west of UTC: local midnight, not UTC's")
        << QDateTime(QDate(2026, 12, 31), QTime(22, 0), QTimeZone(-5 * 3600)) << qint64(4 * 3600000)
        << 180.0 << QStringList{"22:00", "00:00", "02:00"}
        << QStringList{"22:00 2026-12-31", "00:00 2027-01-01"};
}

void TestTimeTicks::ticks()
{
    QFETCH(QDateTime, start);
    QFETCH(qint64, spanMs);
    QFETCH(double, width);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, dated);

    const std::int64_t startMs = start.toMSecsSinceEpoch();
    const int offsetMin = start.offsetFromUtc() / 60;
    const std::vector<TimeTick> ticks = timeTicks(startMs, startMs + spanMs, offsetMin, width);
    QStringList gotLabels;
    QStringList gotDated;
    for (const TimeTick& tick : ticks) {
        QVERIFY(tick.timeMs >= startMs && tick.timeMs <= startMs + spanMs);
        // The tick stands where its label says.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(tick.timeMs, start.timeZone());
        QVERIFY2(
            tick.label.startsWith(local.toString(tick.label.size() == 10 ? "yyyy-MM-dd" : "HH:mm")),
            qPrintable(tick.label));
        gotLabels << tick.label;
        if (!tick.date.isEmpty())
            gotDated << tick.label + ' ' + tick.date;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotDated, dated);
}

void TestTimeTicks::steps_data()
{
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("step");

    QTest::newRow("exactly one minute's room") << qint64(600000) << 900.0 << qint64(60000);
    QTest::newRow("just over: two minutes") << qint64(600001) << 900.0 << qint64(120000);
    QTest::newRow("an hour on a wide screen") << qint64(3600000) << 1800.0 << qint64(300000);
    QTest::newRow("a day on 900 px: three hours")
        << qint64(86400000) << 900.0 << qint64(3 * 3600000);
    QTest::newRow("milliseconds") << qint64(10) << 900.0 << qint64(1);
    QTest::newRow("a year: four-week multiples")
        << qint64(365LL * 86400000) << 900.0 << qint64(2 * 28 * 86400000LL);
    QTest::newRow("no width") << qint64(1000) << 0.0 << qint64(28 * 86400000LL);
}

void TestTimeTicks::steps()
{
    QFETCH(qint64, spanMs);
    QFETCH(double, width);
    QFETCH(qint64, step);
    QCOMPARE(timeTickStepMs(spanMs, width, 90.0), step);
}

void TestTimeTicks::clockText()
{
    const QDateTime t(QDate(2026, 12, 17), QTime(12, 3, 4, 512), QTimeZone(-3 * 3600 - 1800));
    QCOMPARE(localClockText(t.toMSecsSinceEpoch(), -210), QStringLiteral("12:03:04.512"));
    QCOMPARE(localDateText(t.toMSecsSinceEpoch(), -210), QStringLiteral("2026-12-17"));
    // Before 1970: the day still counts down properly.
    const QDateTime old(QDate(1969, 12, 31), QTime(23, 59, 59, 1), QTimeZone(0));
    QCOMPARE(localClockText(old.toMSecsSinceEpoch(), 0), QStringLiteral("23:59:59.001"));
    QCOMPARE(localDateText(old.toMSecsSinceEpoch(), 0), QStringLiteral("1969-12-31"));
}

QTEST_GUILESS_MAIN(TestTimeTicks)
#include "tst_time_ticks.moc"
