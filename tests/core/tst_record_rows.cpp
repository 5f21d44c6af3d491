// The recorder's lines: a row in each format with the list's texts, CSV quoting,
// JSON escaping, and the notes of a lost and restored line.

#include "core/record_row.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Compares the recorder's text output, character by character, with literal lines: rows, headers,
// event notes, CSV fields and ISO times. Data functions supply format, reading and expected text,
// and short helpers build readings and times on one fixed date. JSON output is also parsed back,
// so that it is proved to be valid as well as equal to a literal. The metatype declarations let
// QTest keep these types in data columns; they have to stand at global scope, ahead of the first
// addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(RecordFormat)
Q_DECLARE_METATYPE(MeterReading)
Q_DECLARE_METATYPE(LocalTime)

namespace {

// Fixes the date at 2024-03-05, so a row only has to state the time of day. The casts narrow the
// int arguments to the 16-bit fields and spare callers from writing them.
LocalTime at(int hour, int minute, int second, int ms)
{
    LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = std::uint16_t(hour);
    t.minute = std::uint16_t(minute);
    t.second = std::uint16_t(second);
    t.milliseconds = std::uint16_t(ms);
    return t;
}

MeterReading reading(double value, int decimals, ModeIndex mode)
{
    return {value, std::uint8_t(decimals), mode};
}

} // namespace

class TestRecordRows : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void headers();
    void csvFields_data();
    void csvFields();
    void jsonRowsParse_data();
    void jsonRowsParse();
    void eventLines_data();
    void eventLines();
    void isoDateTime_data();
    void isoDateTime();
};

void TestRecordRows::rows_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<quint64>("index");
    QTest::addColumn<MeterReading>("reading");
    QTest::addColumn<QString>("line");

    // The expected lines contain 09:07:03.045 because rows() passes that time for every row; its
    // single-digit parts show the zero padding. The reading's 3 decimals turn 1.5 into 1.500 in
    // both the value and the number column.
    QTest::newRow("tsv: volts") << RecordFormat::Tsv << quint64(0) << reading(1.5, 3, Mode::DcVolt)
                                << "2024-03-05T09:07:03.045\t0\t1.500\t1.500\tDCV V\tV\n";
    QTest::newRow("tsv: kilohms, UTF-8 label")
        << RecordFormat::Tsv << quint64(41) << reading(4.7, 3, Mode::Kiloohm)
        << "2024-03-05T09:07:03.045\t41\t4.700\t4.700\tOHM K\u03A9\tK\u03A9\n";
    // An overload keeps its text in the value column but leaves the number column empty. The two
    // tabs in a row must stay, or type and unit would slide one column to the left.
    QTest::newRow("tsv: overload has no number")
        << RecordFormat::Tsv << quint64(2) << reading(OverloadValue, 0, Mode::Megohm)
        << "2024-03-05T09:07:03.045\t2\t0L\t\tOHM M\u03A9\tM\u03A9\n";
    QTest::newRow("tsv: negative overload")
        << RecordFormat::Tsv << quint64(3) << reading(NegativeOverloadValue, 0, Mode::DcVolt)
        << "2024-03-05T09:07:03.045\t3\t-0L\t\tDCV V\tV\n";
    // Mode::None has a type text but an empty unit, so the line ends with a tab before its line
    // break and still has six columns.
    QTest::newRow("tsv: no function, no unit")
        << RecordFormat::Tsv << quint64(4) << reading(12, 0, Mode::None)
        << "2024-03-05T09:07:03.045\t4\t12\t12\tno define\t\n";
    QTest::newRow("csv: a label with a space is not quoted")
        << RecordFormat::Csv << quint64(7) << reading(4.7, 3, Mode::Kiloohm)
        << "2024-03-05T09:07:03.045,7,4.700,4.700,OHM K\u03A9,K\u03A9\n";
    QTest::newRow("csv: negative millivolts")
        << RecordFormat::Csv << quint64(8) << reading(-0.012, 3, Mode::DcMillivolt)
        << "2024-03-05T09:07:03.045,8,-0.012,-0.012,DCV mV,mV\n";
    // The reading's one decimal plays no part: an overload is written as 0L, never with decimals.
    QTest::newRow("csv: overload")
        << RecordFormat::Csv << quint64(9) << reading(OverloadValue, 1, Mode::Ohm)
        << "2024-03-05T09:07:03.045,9,0L,,OHM \u03A9,\u03A9\n";
    QTest::newRow("csv: degrees") << RecordFormat::Csv << quint64(10)
                                  << reading(23.5, 1, Mode::Celsius)
                                  << "2024-03-05T09:07:03.045,10,23.5,23.5,TMP \u2103,\u2103\n";
    // The number stands unquoted and keeps its trailing zeros, 1.500, which JSON allows; the value
    // beside it is the same text as a string.
    QTest::newRow("jsonl: volts")
        << RecordFormat::Jsonl << quint64(0) << reading(1.5, 3, Mode::DcVolt)
        << "{\"time\":\"2024-03-05T09:07:03.045\",\"index\":0,\"value\":\"1.500\","
           "\"number\":1.500,\"type\":\"DCV V\",\"unit\":\"V\"}\n";
    // JSON has no empty value, so the missing number is written as null and the key stays present.
    QTest::newRow("jsonl: overload is null")
        << RecordFormat::Jsonl << quint64(5) << reading(OverloadValue, 0, Mode::Megohm)
        << "{\"time\":\"2024-03-05T09:07:03.045\",\"index\":5,\"value\":\"0L\","
           "\"number\":null,\"type\":\"OHM M\u03A9\",\"unit\":\"M\u03A9\"}\n";
    // Mode 200 must not index past the tables; it gets the same texts as Mode::None.
    QTest::newRow("jsonl: mode outside the table reads as none")
        << RecordFormat::Jsonl << quint64(6) << reading(230, 0, ModeIndex(200))
        << "{\"time\":\"2024-03-05T09:07:03.045\",\"index\":6,\"value\":\"230\","
           "\"number\":230,\"type\":\"no define\",\"unit\":\"\"}\n";
}

void TestRecordRows::rows()
{
    QFETCH(RecordFormat, format);
    QFETCH(quint64, index);
    QFETCH(MeterReading, reading);
    QFETCH(QString, line);
    QCOMPARE(recordLine(format, at(9, 7, 3, 45), index, reading), line);
}

void TestRecordRows::headers()
{
    QCOMPARE(recordHeader(RecordFormat::Tsv),
             QStringLiteral("Time\tIndex\tValue\tNumber\tType\tUnit\n"));
    QCOMPARE(recordHeader(RecordFormat::Csv),
             QStringLiteral("Time,Index,Value,Number,Type,Unit\n"));
    // JSON rows carry their keys themselves, and a header would be a line that is not a JSON
    // object.
    QVERIFY(recordHeader(RecordFormat::Jsonl).isEmpty());
}

void TestRecordRows::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "DCV V"
                           << "DCV V";
    QTest::newRow("non-ASCII") << "OHM K\u03A9"
                               << "OHM K\u03A9";
    QTest::newRow("empty") << ""
                           << "";
    // A comma, a quote, a line break or a leading blank makes the field quoted; the blank inside
    // "DCV V" above does not.
    QTest::newRow("comma") << "1,5"
                           << "\"1,5\"";
    // The whole field is wrapped in quotes and each inner quote is doubled, so the closing one
    // ends up as three in a row.
    QTest::newRow("quote doubled") << "say \"hi\""
                                   << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("leading blank kept") << " 0L"
                                        << "\" 0L\"";
}

void TestRecordRows::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

// Every row of every mode is one JSON object whose fields read back as written.
void TestRecordRows::jsonRowsParse_data()
{
    QTest::addColumn<int>("mode");
    // Runs over the mode table's full length, so a mode added later is covered without a new row.
    for (int mode = 0; mode < ModeCount; ++mode)
        QTest::addRow("mode %d", mode) << mode;
}

void TestRecordRows::jsonRowsParse()
{
    QFETCH(int, mode);
    const MeterReading r = reading(-12.34, 2, ModeIndex(mode));
    const QString line = recordLine(RecordFormat::Jsonl, at(23, 59, 59, 999), 30000, r);
    QVERIFY(line.endsWith(QLatin1Char('\n')));
    // Together with the check above, this puts the only line break at the end: a reader that
    // splits the file by lines gets whole objects.
    QCOMPARE(line.count(QLatin1Char('\n')), 1);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
    // Checked before the fields, since a failed parse yields an empty object and would show up
    // only as a wrong time.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("time").toString(), QStringLiteral("2024-03-05T23:59:59.999"));
    QCOMPARE(o.value("index").toInteger(), 30000);
    QCOMPARE(o.value("value").toString(), QStringLiteral("-12.34"));
    QCOMPARE(o.value("number").toDouble(), -12.34);
    // The expected texts come from the tables, so this proves that they survive escaping and
    // UTF-8, not that the tables are right.
    QCOMPARE(o.value("type").toString(), ModeTable[mode]);
    QCOMPARE(o.value("unit").toString(), UnitTable[mode]);
}

void TestRecordRows::eventLines_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<int>("event"); // 0 lost, 1 restored
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");
    QTest::newRow("tsv: lost, with the reason")
        << RecordFormat::Tsv << 0 << "input/output error"
        << "# 2024-03-05T10:00:00.000 line lost: input/output error\n";
    QTest::newRow("csv: restored") << RecordFormat::Csv << 1 << ""
                                   << "# 2024-03-05T10:00:00.000 line restored\n";
    // In the text formats the break becomes a blank; otherwise "again" would start a line without
    // the # mark and look like a row.
    QTest::newRow("tsv: a reason with a line break stays one line")
        << RecordFormat::Tsv << 0 << "hung up\nagain"
        << "# 2024-03-05T10:00:00.000 line lost: hung up again\n";
    // The reason is "EIO" in quotes followed by one backslash; each quote and the backslash gain a
    // backslash in the output.
    QTest::newRow("jsonl: lost, the reason escaped")
        << RecordFormat::Jsonl << 0 << "\"EIO\"\\"
        << "{\"time\":\"2024-03-05T10:00:00.000\",\"event\":\"lineLost\",\"reason\":"
           "\"\\\"EIO\\\"\\\\\"}\n";
    QTest::newRow("jsonl: restored")
        << RecordFormat::Jsonl << 1 << ""
        << "{\"time\":\"2024-03-05T10:00:00.000\",\"event\":\"lineRestored\"}\n";
}

void TestRecordRows::eventLines()
{
    QFETCH(RecordFormat, format);
    QFETCH(int, event);
    QFETCH(QString, reason);
    QFETCH(QString, line);
    const LineEvent e = event == 0 ? LineEvent::Lost : LineEvent::Restored;
    QCOMPARE(recordEventLine(format, at(10, 0, 0, 0), e, reason), line);
    if (format == RecordFormat::Jsonl) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // A restored line has no reason key; the absent value reads as an empty string, which
        // equals the row's empty reason.
        QCOMPARE(o.value("reason").toString(), reason);
    }
}

void TestRecordRows::isoDateTime_data()
{
    QTest::addColumn<LocalTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("every field padded") << at(9, 7, 3, 5) << "2024-03-05T09:07:03.005";
    QTest::newRow("last millisecond of the day")
        << at(23, 59, 59, 999) << "2024-03-05T23:59:59.999";
    // Hour, minute, second and milliseconds are left unset on purpose: the expected midnight
    // depends on LocalTime starting them at zero.
    LocalTime newYear;
    newYear.year = 2025;
    newYear.month = 1;
    newYear.day = 1;
    QTest::newRow("midnight") << newYear << "2025-01-01T00:00:00.000";
}

void TestRecordRows::isoDateTime()
{
    QFETCH(LocalTime, time);
    QFETCH(QString, text);
    // The :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::isoDateTime(time), text);
}

QTEST_GUILESS_MAIN(TestRecordRows)
#include "tst_record_rows.moc"
