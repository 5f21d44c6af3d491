// The readings list's row texts, which the list, the text file and the workbook
// all show, and the list's column widths.

#include "core/record/list_columns.h"
#include "core/record/reading_row.h"
#include "decimal_comma.h"

#include <QtTest>

namespace {

constexpr std::uint32_t at(int h, int m, int s, int ms)
{
    return std::uint32_t(((h * 60 + m) * 60 + s) * 1000 + ms);
}

} // namespace

class TestReadingRow : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void rowTexts_data();
    void rowTexts();
    void timeOfDayWrapsAtMidnight();
    void columnWidths_data();
    void columnWidths();
};

void TestReadingRow::rowTexts_data()
{
    QTest::addColumn<qulonglong>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("timeOfDayMs");
    QTest::addColumn<QString>("indexText");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("timeText");

    QTest::newRow("first row, DC volts, three decimals")
        << 0ull << 1.234 << 3 << 1 << at(9, 5, 3, 7) << "0"
        << "1.234"
        << "DCV V"
        << "09:05:03:007";
    QTest::newRow("overload with three decimals reads 0L")
        << 1ull << 999999.0 << 3 << 1 << at(12, 0, 0, 0) << "1"
        << "0L"
        << "DCV V"
        << "12:00:00:000";
    QTest::newRow("negative overload reads -0L, not a measured number")
        << 2ull << -999999.0 << 0 << 3 << at(12, 0, 0, 0) << "2"
        << "-0L"
        << "ACV V"
        << "12:00:00:000";
    QTest::newRow("negative overload with decimals still reads -0L")
        << 2ull << -999999.0 << 3 << 3 << at(12, 0, 0, 0) << "2"
        << "-0L"
        << "ACV V"
        << "12:00:00:000";
    QTest::newRow("1.5 with three decimals") << 3ull << 1.5 << 3 << 2 << at(12, 0, 0, 0) << "3"
                                             << "1.500"
                                             << "DCV mV"
                                             << "12:00:00:000";
    QTest::newRow("12.34 with two decimals") << 4ull << 12.34 << 2 << 6 << at(12, 0, 0, 0) << "4"
                                             << "12.34"
                                             << "DCA mA"
                                             << "12:00:00:000";
    QTest::newRow("230 with no decimals") << 5ull << 230.0 << 0 << 3 << at(12, 0, 0, 0) << "5"
                                          << "230"
                                          << "ACV V"
                                          << "12:00:00:000";
    QTest::newRow("no decimals truncates toward zero")
        << 6ull << -1.9 << 0 << 1 << at(12, 0, 0, 0) << "6"
        << "-1"
        << "DCV V"
        << "12:00:00:000";
    QTest::newRow("last millisecond of the day")
        << 7ull << 1.0 << 1 << 22 << at(23, 59, 59, 999) << "7"
        << "1.0"
        << "TMP \u2103"
        << "23:59:59:999";
    QTest::newRow("midnight") << 8ull << 1.0 << 1 << 23 << at(0, 0, 0, 0) << "8"
                              << "1.0"
                              << "TMP \u2109"
                              << "00:00:00:000";
    QTest::newRow("single digits padded") << 9ull << 100.0 << 0 << 12 << at(8, 7, 6, 50) << "9"
                                          << "100"
                                          << "OHM K\u03A9"
                                          << "08:07:06:050";
    QTest::newRow("Index goes on past the store's wrap")
        << 30000ull << 0.5 << 1 << 0 << at(1, 2, 3, 4) << "30000"
        << "0.5"
        << "no define"
        << "01:02:03:004";
    QTest::newRow("mode outside the table reads no define")
        << 10ull << 0.5 << 1 << ModeCount << at(1, 2, 3, 4) << "10"
        << "0.5"
        << "no define"
        << "01:02:03:004";
}

void TestReadingRow::rowTexts()
{
    QFETCH(qulonglong, index);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);
    QFETCH(uint, timeOfDayMs);
    const ReadingRow row{value, timeOfDayMs, std::uint8_t(decimals), ModeIndex(mode)};
    const RowTexts texts = ::rowTexts(index, row);
    QTEST(texts.index, "indexText");
    QTEST(texts.value, "valueText");
    QTEST(texts.type, "typeText");
    QTEST(texts.time, "timeText");
}

void TestReadingRow::timeOfDayWrapsAtMidnight()
{
    QCOMPARE(timeOfDayText(MsPerDay + 1001), QStringLiteral("00:00:01:001"));
    QCOMPARE(timeOfDayText(at(13, 45, 30, 999)), QStringLiteral("13:45:30:999"));
}

void TestReadingRow::columnWidths_data()
{
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<int>("shared");

    QTest::newRow("450 px: Value and Type 115 each") << 450 << 115;
    QTest::newRow("odd remainder rounds toward zero") << 451 << 115;
    QTest::newRow("the window's usual list width") << 465 << 122;
    QTest::newRow("narrower than Index and Time: no negative width") << 200 << 0;
}

void TestReadingRow::columnWidths()
{
    QFETCH(int, viewWidth);
    QFETCH(int, shared);
    const auto widths = listColumnWidths(viewWidth);
    QCOMPARE(widths[0], 70);
    QCOMPARE(widths[1], shared);
    QCOMPARE(widths[2], shared);
    QCOMPARE(widths[3], 150);
}

QTEST_GUILESS_MAIN(TestReadingRow)
#include "tst_reading_row.moc"
