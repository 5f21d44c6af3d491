// The texts of a readings-list row, which the list and both exports share.

#include "core/reading_row.h"

#include <QtTest>

// Checks the texts of one list row: a time of day written from milliseconds since midnight, and
// the index, value and type beside it. Times use a colon before the milliseconds as well, unlike
// the recorder's ISO times.
class TestRowTexts : public QObject {
    Q_OBJECT

private slots:
    void timeOfDay_data();
    void timeOfDay();
    void row();
};

void TestRowTexts::timeOfDay_data()
{
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << 0u << "00:00:00:000";
    QTest::newRow("every field padded")
        << quint32(((8 * 60 + 7) * 60 + 6) * 1000 + 50) << "08:07:06:050";
    QTest::newRow("two-digit fields")
        << quint32(((13 * 60 + 45) * 60 + 30) * 1000 + 999) << "13:45:30:999";
    QTest::newRow("last millisecond of the day") << MsPerDay - 1 << "23:59:59:999";
    // Only the remainder after whole days counts: 1001 ms is 1 second and 1 millisecond.
    QTest::newRow("a day later wraps") << MsPerDay + 1001 << "00:00:01:001";
}

void TestRowTexts::timeOfDay()
{
    QFETCH(quint32, ms);
    QFETCH(QString, text);
    QCOMPARE(timeOfDayText(ms), text);
}

void TestRowTexts::row()
{
    // The fields are value, time in milliseconds, decimals and mode; 3 decimals turn -1.5 into
    // -1.500, and mode 1 reads "DCV V".
    const ReadingRow reading{-1.5, (9 * 3600 + 30) * 1000 + 5, 3, 1};
    const RowTexts texts = rowTexts(42, reading);
    QCOMPARE(texts.index, "42");
    QCOMPARE(texts.value, "-1.500");
    QCOMPARE(texts.type, "DCV V");
    QCOMPARE(texts.time, "09:00:30:005");
    QCOMPARE(rowTexts(1, {OverloadValue, 0, 3, 1}).value, "0L");
    QCOMPARE(rowTexts(1, {NegativeOverloadValue, 0, 3, 1}).value, "-0L");
}

QTEST_GUILESS_MAIN(TestRowTexts)
#include "tst_row_texts.moc"
