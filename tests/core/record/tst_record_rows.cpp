// The record rows every output shares: a row in each format with the list's
// texts, CSV quoting, JSON escaping, line protocol, the time with its UTC offset,
// and the notes of a lost and restored line.

#include "core/meter/function_facts.h"
#include "core/record/record_row.h"
#include "decimal_comma.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

Q_DECLARE_METATYPE(RecordFormat)
Q_DECLARE_METATYPE(MeterReading)
Q_DECLARE_METATYPE(LocalTime)

namespace {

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
    t.utcOffsetSeconds = 3600;
    return t;
}

LocalTime withOffset(LocalTime t, int seconds)
{
    t.utcOffsetSeconds = seconds;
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
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void rows_data();
    void rows();
    void influxMeterTag();
    void headers();
    void csvFields_data();
    void csvFields();
    void jsonRowsParse_data();
    void jsonRowsParse();
    void eventLines_data();
    void eventLines();
    void isoDateTime_data();
    void isoDateTime();
    void localTimeKeepsTheOffset();
};

void TestRecordRows::rows_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<quint64>("index");
    QTest::addColumn<MeterReading>("reading");
    QTest::addColumn<QString>("line");

    QTest::newRow("tsv: volts") << RecordFormat::Tsv << quint64(0) << reading(1.5, 3, Mode::DcVolt)
                                << "2024-03-05T09:07:03.045+01:00\t0\t1.500\t1.500\tDCV V\tV\n";
    QTest::newRow("tsv: kilohms, UTF-8 label")
        << RecordFormat::Tsv << quint64(41) << reading(4.7, 3, Mode::Kiloohm)
        << "2024-03-05T09:07:03.045+01:00\t41\t4.700\t4.700\tOHM K\u03A9\tK\u03A9\n";
    QTest::newRow("tsv: overload has no number")
        << RecordFormat::Tsv << quint64(2) << reading(OverloadValue, 0, Mode::Megohm)
        << "2024-03-05T09:07:03.045+01:00\t2\t0L\t\tOHM M\u03A9\tM\u03A9\n";
    QTest::newRow("tsv: negative overload")
        << RecordFormat::Tsv << quint64(3) << reading(NegativeOverloadValue, 0, Mode::DcVolt)
        << "2024-03-05T09:07:03.045+01:00\t3\t-0L\t\tDCV V\tV\n";
    QTest::newRow("tsv: no function, no unit")
        << RecordFormat::Tsv << quint64(4) << reading(12, 0, Mode::None)
        << "2024-03-05T09:07:03.045+01:00\t4\t12\t12\tno define\t\n";
    QTest::newRow("csv: a label with a space is not quoted")
        << RecordFormat::Csv << quint64(7) << reading(4.7, 3, Mode::Kiloohm)
        << "2024-03-05T09:07:03.045+01:00,7,4.700,4.700,OHM K\u03A9,K\u03A9\n";
    QTest::newRow("csv: negative millivolts")
        << RecordFormat::Csv << quint64(8) << reading(-0.012, 3, Mode::DcMillivolt)
        << "2024-03-05T09:07:03.045+01:00,8,-0.012,-0.012,DCV mV,mV\n";
    QTest::newRow("csv: overload")
        << RecordFormat::Csv << quint64(9) << reading(OverloadValue, 1, Mode::Ohm)
        << "2024-03-05T09:07:03.045+01:00,9,0L,,OHM \u03A9,\u03A9\n";
    QTest::newRow("csv: degrees")
        << RecordFormat::Csv << quint64(10) << reading(23.5, 1, Mode::Celsius)
        << "2024-03-05T09:07:03.045+01:00,10,23.5,23.5,TMP \u2103,\u2103\n";
    QTest::newRow("jsonl: volts")
        << RecordFormat::Jsonl << quint64(0) << reading(1.5, 3, Mode::DcVolt)
        << "{\"time\":\"2024-03-05T09:07:03.045+01:00\",\"index\":0,\"value\":\"1.500\","
           "\"number\":1.500,\"function\":\"DCV V\",\"unit\":\"V\"}\n";
    QTest::newRow("jsonl: overload is null")
        << RecordFormat::Jsonl << quint64(5) << reading(OverloadValue, 0, Mode::Megohm)
        << "{\"time\":\"2024-03-05T09:07:03.045+01:00\",\"index\":5,\"value\":\"0L\","
           "\"number\":null,\"function\":\"OHM M\u03A9\",\"unit\":\"M\u03A9\"}\n";
    QTest::newRow("jsonl: mode outside the table reads as none")
        << RecordFormat::Jsonl << quint64(6) << reading(230, 0, ModeIndex(200))
        << "{\"time\":\"2024-03-05T09:07:03.045+01:00\",\"index\":6,\"value\":\"230\","
           "\"number\":230,\"function\":\"no define\",\"unit\":\"\"}\n";
    // 09:07:03.045+01:00 is 08:07:03.045Z: 1709626023045 ms since the epoch.
    QTest::newRow("influx: volts, tags escaped")
        << RecordFormat::Influx << quint64(0) << reading(1.5, 3, Mode::DcVolt)
        << "orvex,function=DCV\\ V,unit=V index=0i,value=\"1.500\",number=1.500 "
           "1709626023045000000\n";
    QTest::newRow("influx: overload has no number field")
        << RecordFormat::Influx << quint64(5) << reading(OverloadValue, 0, Mode::Megohm)
        << "orvex,function=OHM\\ M\u03A9,unit=M\u03A9 index=5i,value=\"0L\" "
           "1709626023045000000\n";
    QTest::newRow("influx: no function, no unit tag")
        << RecordFormat::Influx << quint64(6) << reading(-12, 0, Mode::None)
        << "orvex,function=no\\ define index=6i,value=\"-12\",number=-12 "
           "1709626023045000000\n";
}

void TestRecordRows::rows()
{
    QFETCH(RecordFormat, format);
    QFETCH(quint64, index);
    QFETCH(MeterReading, reading);
    QFETCH(QString, line);
    QCOMPARE(recordLine(format, at(9, 7, 3, 45), index, reading), line);
}

// Several meters feed one database: the meter is a tag, escaped like the others.
void TestRecordRows::influxMeterTag()
{
    const QString line = recordLine(RecordFormat::Influx, at(9, 7, 3, 45), 3,
                                    reading(4.7, 3, Mode::Kiloohm), QStringLiteral("bench 2,a=b"));
    QCOMPARE(line, QStringLiteral("orvex,function=OHM\\ K\u03A9,meter=bench\\ 2\\,a\\=b,"
                                  "unit=K\u03A9 index=3i,value=\"4.700\",number=4.700 "
                                  "1709626023045000000\n"));
    // The other formats have no meter field.
    QCOMPARE(recordLine(RecordFormat::Tsv, at(9, 7, 3, 45), 3, reading(4.7, 3, Mode::Kiloohm),
                        QStringLiteral("bench2")),
             recordLine(RecordFormat::Tsv, at(9, 7, 3, 45), 3, reading(4.7, 3, Mode::Kiloohm)));
}

void TestRecordRows::headers()
{
    QCOMPARE(recordHeader(RecordFormat::Tsv),
             QStringLiteral("Time\tIndex\tValue\tNumber\tFunction\tUnit\n"));
    QCOMPARE(recordHeader(RecordFormat::Csv),
             QStringLiteral("Time,Index,Value,Number,Function,Unit\n"));
    QVERIFY(recordHeader(RecordFormat::Jsonl).isEmpty());
    QVERIFY(recordHeader(RecordFormat::Influx).isEmpty());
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
    QTest::newRow("comma") << "1,5"
                           << "\"1,5\"";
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
    for (int mode = 0; isKnownMode(ModeIndex(mode)); ++mode)
        QTest::addRow("mode %d", mode) << mode;
}

void TestRecordRows::jsonRowsParse()
{
    QFETCH(int, mode);
    const MeterReading r = reading(-12.34, 2, ModeIndex(mode));
    const QString line = recordLine(RecordFormat::Jsonl, at(23, 59, 59, 999), 30000, r);
    QVERIFY(line.endsWith(QLatin1Char('\n')));
    QCOMPARE(line.count(QLatin1Char('\n')), 1);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("time").toString(), QStringLiteral("2024-03-05T23:59:59.999+01:00"));
    QCOMPARE(o.value("index").toInteger(), 30000);
    QCOMPARE(o.value("value").toString(), QStringLiteral("-12.34"));
    QCOMPARE(o.value("number").toDouble(), -12.34);
    QCOMPARE(o.value("function").toString(), functionFacts(ModeIndex(mode)).label);
    QCOMPARE(o.keys().size(), 6);
    QCOMPARE(o.value("unit").toString(), functionFacts(ModeIndex(mode)).unit);
}

void TestRecordRows::eventLines_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<int>("event"); // 0 lost, 1 restored
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");
    QTest::newRow("tsv: lost, with the reason")
        << RecordFormat::Tsv << 0 << "input/output error"
        << "# 2024-03-05T10:00:00.000+01:00 line lost: input/output error\n";
    QTest::newRow("csv: restored") << RecordFormat::Csv << 1 << ""
                                   << "# 2024-03-05T10:00:00.000+01:00 line restored\n";
    QTest::newRow("tsv: a reason with a line break stays one line")
        << RecordFormat::Tsv << 0 << "hung up\nagain"
        << "# 2024-03-05T10:00:00.000+01:00 line lost: hung up again\n";
    QTest::newRow("jsonl: lost, the reason escaped")
        << RecordFormat::Jsonl << 0 << "\"EIO\"\\"
        << "{\"time\":\"2024-03-05T10:00:00.000+01:00\",\"event\":\"lineLost\",\"reason\":"
           "\"\\\"EIO\\\"\\\\\"}\n";
    QTest::newRow("jsonl: restored")
        << RecordFormat::Jsonl << 1 << ""
        << "{\"time\":\"2024-03-05T10:00:00.000+01:00\",\"event\":\"lineRestored\"}\n";
    QTest::newRow("influx: a comment line")
        << RecordFormat::Influx << 0 << "input/output error"
        << "# 2024-03-05T10:00:00.000+01:00 line lost: input/output error\n";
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
        QCOMPARE(o.value("reason").toString(), reason);
    }
}

void TestRecordRows::isoDateTime_data()
{
    QTest::addColumn<LocalTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("every field padded") << at(9, 7, 3, 5) << "2024-03-05T09:07:03.005+01:00";
    QTest::newRow("last millisecond of the day")
        << at(23, 59, 59, 999) << "2024-03-05T23:59:59.999+01:00";
    LocalTime newYear;
    newYear.year = 2025;
    newYear.month = 1;
    newYear.day = 1;
    QTest::newRow("midnight, UTC") << newYear << "2025-01-01T00:00:00.000+00:00";
    QTest::newRow("west of Greenwich, half hours")
        << withOffset(at(9, 7, 3, 5), -(3 * 3600 + 1800)) << "2024-03-05T09:07:03.005-03:30";
    QTest::newRow("quarter hours")
        << withOffset(at(9, 7, 3, 5), 5 * 3600 + 2700) << "2024-03-05T09:07:03.005+05:45";
    QTest::newRow("less than an hour west")
        << withOffset(at(9, 7, 3, 5), -1800) << "2024-03-05T09:07:03.005-00:30";
}

// The text, read back by an independent parser, names the same instant.
void TestRecordRows::isoDateTime()
{
    QFETCH(LocalTime, time);
    QFETCH(QString, text);
    QCOMPARE(::isoDateTime(time), text);
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    QVERIFY(parsed.isValid());
    QCOMPARE(parsed.toMSecsSinceEpoch(), time.msecsSinceEpoch());
    QCOMPARE(parsed.offsetFromUtc(), time.utcOffsetSeconds);
}

// The clock's local time keeps its offset.
void TestRecordRows::localTimeKeepsTheOffset()
{
    const QDateTime summer(QDate(2026, 7, 1), QTime(12, 0, 0, 250), QTimeZone(7200));
    const LocalTime t = LocalTime::fromDateTime(summer);
    QCOMPARE(t.utcOffsetSeconds, 7200);
    QCOMPARE(t.msecsSinceEpoch(), summer.toMSecsSinceEpoch());
    QCOMPARE(::isoDateTime(t), QStringLiteral("2026-07-01T12:00:00.250+02:00"));
}

QTEST_GUILESS_MAIN(TestRecordRows)
#include "tst_record_rows.moc"
