// Lines of the one record schema read back: what the writers write parses to the
// reading it came from, in every format the reader knows; a bad line says why.

#include "core/analysis/record_line.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"
#include "decimal_comma.h"

#include <QtTest>

#include <cmath>

// Checks the line parser against the writer's own output and against lines typed by hand. A
// reading or event goes through recordLine or recordEventLine into UTF-8 bytes and back through
// parseRecordLine, and the result is compared with what went in. The typed lines pin down what is
// refused, skipped or taken as a header, with the exact wording of the refusal. Two smaller groups
// call parseIsoDateTime and detectRecordFormat directly. The tests share no state; Qt Test fills
// each table by running the _data slot before the slot it is named after.
Q_DECLARE_METATYPE(RecordFormat)
Q_DECLARE_METATYPE(RecordLineKind)

namespace {

// The date is fixed and the caller picks clock and offset. The offset is in seconds here while the
// parser reports minutes, so 3600 reads back as 60. The parts are narrowed to 16 bits with no
// range check.
LocalTime at(int hour, int minute, int second, int ms, int offsetSeconds)
{
    LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = std::uint16_t(hour);
    t.minute = std::uint16_t(minute);
    t.second = std::uint16_t(second);
    t.milliseconds = std::uint16_t(ms);
    t.utcOffsetSeconds = offsetSeconds;
    return t;
}

} // namespace

class TestRecordLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps them from running. The
    // returned text doubles as the failure message; an empty one lets the tests go on.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void writtenRowsReadBack_data();
    void writtenRowsReadBack();
    void eventsReadBack_data();
    void eventsReadBack();
    void badLines_data();
    void badLines();
    void isoDateTime_data();
    void isoDateTime();
    void formatDetection_data();
    void formatDetection();
};

// Seven readings in three formats give 21 rows. The format name is part of the tag, so a failure
// tells which format did not survive the round trip.
void TestRecordLine::writtenRowsReadBack_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");

    const std::pair<RecordFormat, const char*> formats[] = {
        {RecordFormat::Tsv, "tsv"}, {RecordFormat::Csv, "csv"}, {RecordFormat::Jsonl, "jsonl"}};
    for (const auto& [format, name] : formats) {
        QTest::addRow("%s: volts", name) << format << 4.235 << 3 << int(Mode::DcVolt);
        QTest::addRow("%s: negative millivolts", name)
            << format << -12.5 << 1 << int(Mode::DcMillivolt);
        QTest::addRow("%s: kilohms, UTF-8 unit", name) << format << 4.7 << 3 << int(Mode::Kiloohm);
        QTest::addRow("%s: no decimals", name) << format << 1234.0 << 0 << int(Mode::Hertz);
        // Overloads go in as the writer's sentinel values; their 0 decimals are filler that the
        // test does not compare.
        QTest::addRow("%s: overload", name) << format << OverloadValue << 0 << int(Mode::Megohm);
        QTest::addRow("%s: negative overload", name)
            << format << NegativeOverloadValue << 0 << int(Mode::DcVolt);
        QTest::addRow("%s: no function", name) << format << 0.0 << 0 << int(Mode::None);
    }
}

void TestRecordLine::writtenRowsReadBack()
{
    QFETCH(RecordFormat, format);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);

    const LocalTime time = at(9, 7, 3, 45, 3600);
    const MeterReading reading{value, std::uint8_t(decimals), ModeIndex(mode)};
    const QByteArray text = recordLine(format, time, 41, reading).toUtf8();
    // Checking for the newline first ensures that chopped(1) removes the line end and not the last
    // byte of the unit.
    QVERIFY(text.endsWith('\n'));

    const RecordLine line = parseRecordLine(format, text.chopped(1));
    QCOMPARE(line.kind, RecordLineKind::Reading);
    QCOMPARE(line.timeMs, time.msecsSinceEpoch());
    QCOMPARE(line.utcOffsetMin, 60);
    // The sentinels given to the writer must come back as the reader's own overload constants.
    // Comparing doubles with == works because the table carries the same constants unrounded.
    if (value == OverloadValue)
        QCOMPARE(line.value, OverloadHigh);
    else if (value == NegativeOverloadValue)
        QCOMPARE(line.value, OverloadLow);
    else {
        QCOMPARE(line.value, value);
        QCOMPARE(int(line.decimals), decimals);
    }
    // Function and unit are held as UTF-8 bytes and need decoding before they can match the
    // labels.
    QCOMPARE(QString::fromUtf8(line.function), modeLabel(reading.mode));
    QCOMPARE(QString::fromUtf8(line.unit), unitText(reading.mode));
}

void TestRecordLine::eventsReadBack_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("reason");

    QTest::newRow("tsv: lost with reason") << RecordFormat::Tsv << true << "adapter unplugged";
    QTest::newRow("tsv: restored") << RecordFormat::Tsv << false << QString();
    // The colon inside the reason must not split it: the whole text has to come back.
    QTest::newRow("csv: lost, reason with colon")
        << RecordFormat::Csv << true << "read: Input/output error";
    QTest::newRow("jsonl: lost with reason") << RecordFormat::Jsonl << true << "hung up";
    QTest::newRow("jsonl: restored") << RecordFormat::Jsonl << false << QString();
}

void TestRecordLine::eventsReadBack()
{
    QFETCH(RecordFormat, format);
    QFETCH(bool, lost);
    QFETCH(QString, reason);

    // West of UTC just before midnight, the instant already falls on the next UTC day, at
    // 04:59:59.999. The offset of -18000 s must read back as -300 minutes.
    const LocalTime time = at(23, 59, 59, 999, -5 * 3600);
    const QByteArray text =
        recordEventLine(format, time, lost ? LineEvent::Lost : LineEvent::Restored, reason)
            .toUtf8();
    // Unlike the reading rows, the event line goes in exactly as written, with nothing chopped
    // off.
    const RecordLine line = parseRecordLine(format, text);
    QCOMPARE(line.kind, RecordLineKind::Event);
    QCOMPARE(line.lost, lost);
    QCOMPARE(line.reason, reason);
    QCOMPARE(line.timeMs, time.msecsSinceEpoch());
    QCOMPARE(line.utcOffsetMin, -300);
}

// Not every row is refused: some expect Skip, Header or Reading, and those carry an empty why.
void TestRecordLine::badLines_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<RecordLineKind>("kind");
    QTest::addColumn<QString>("why");

    const QByteArray time = "2024-03-05T09:07:03.045+01:00";
    // Value holds a good 1.500 but Number is a word: the row is refused, not rescued from the
    // shown value.
    QTest::newRow("tsv: number is a word")
        << RecordFormat::Tsv << time + "\t1\t1.500\tabc\tDCV V\tV" << RecordLineKind::Bad
        << "not a number";
    QTest::newRow("tsv: number with trailing junk")
        << RecordFormat::Tsv << time + "\t1\t1.500\t1.5x\tDCV V\tV" << RecordLineKind::Bad
        << "not a number";
    QTest::newRow("tsv: no number and no overload")
        << RecordFormat::Tsv << time + "\t1\t1.500\t\tDCV V\tV" << RecordLineKind::Bad
        << "not a number";
    QTest::newRow("tsv: five fields") << RecordFormat::Tsv << time + "\t1\t1.500\t1.500\tDCV V"
                                      << RecordLineKind::Bad << "5 fields, 6 expected";
    QTest::newRow("tsv: time cut")
        << RecordFormat::Tsv << QByteArray("2024-03-05T09:07\t1\t1.5\t1.5\tDCV V\tV")
        << RecordLineKind::Bad << "not a time";
    // The shape is right and the month is not, so the ranges of the parts count as well as the
    // layout.
    QTest::newRow("tsv: month 13")
        << RecordFormat::Tsv << QByteArray("2024-13-05T09:07:03.045+01:00\t1\t1.5\t1.5\tDCV V\tV")
        << RecordLineKind::Bad << "not a time";
    QTest::newRow("tsv: negative index")
        << RecordFormat::Tsv << time + "\t-1\t1.500\t1.500\tDCV V\tV" << RecordLineKind::Bad
        << "not an index";
    QTest::newRow("tsv: comment that is no event")
        << RecordFormat::Tsv << QByteArray("# started by hand") << RecordLineKind::Skip
        << QString();
    // A lone carriage return after spaces still counts as blank, as in files with CRLF line ends.
    QTest::newRow("tsv: blank") << RecordFormat::Tsv << QByteArray("  \r") << RecordLineKind::Skip
                                << QString();
    QTest::newRow("tsv: header again")
        << RecordFormat::Tsv << QByteArray("Time\tIndex\tValue\tNumber\tFunction\tUnit\r")
        << RecordLineKind::Header << QString();
    // Splitting at the commas would also give the wrong number of fields; the quote is what must
    // be reported.
    QTest::newRow("csv: unclosed quote") << RecordFormat::Csv << time + ",1,\"1.500,1.500,DCV V,V"
                                         << RecordLineKind::Bad << "unclosed quote";
    QTest::newRow("csv: seven fields") << RecordFormat::Csv << time + ",1,1.5,1.5,DCV V,V,x"
                                       << RecordLineKind::Bad << "7 fields, 6 expected";
    // Split at bare commas this row has seven fields. The quoted comma belongs to the function,
    // which leaves the six expected.
    QTest::newRow("csv: quoted field with a comma reads")
        << RecordFormat::Csv << time + ",1,1.5,1.5,\"DCV, V\",V" << RecordLineKind::Reading
        << QString();
    QTest::newRow("jsonl: cut object")
        << RecordFormat::Jsonl << QByteArray("{\"time\":\"2024-03-05T09:07:03.045+01:00\"")
        << RecordLineKind::Bad << "not a JSON object";
    // The quoted "1.5" would convert, yet it is refused: the number has to be a JSON number.
    QTest::newRow("jsonl: number is a string")
        << RecordFormat::Jsonl
        << "{\"time\":\"" + time +
               "\",\"index\":1,\"value\":\"1.5\",\"number\":\"1.5\",\"function\":\"DCV "
               "V\",\"unit\":\"V\"}"
        << RecordLineKind::Bad << "not a number";
    // An object with an event key it cannot name is bad, whereas a journal comment that is no
    // event is merely skipped.
    QTest::newRow("jsonl: unknown event")
        << RecordFormat::Jsonl << "{\"time\":\"" + time + "\",\"event\":\"reboot\"}"
        << RecordLineKind::Bad << "unknown event";
}

void TestRecordLine::badLines()
{
    QFETCH(RecordFormat, format);
    QFETCH(QByteArray, line);
    QFETCH(RecordLineKind, kind);
    QFETCH(QString, why);

    const RecordLine parsed = parseRecordLine(format, line);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.why, why);
}

void TestRecordLine::isoDateTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<int>("offsetMin");

    QTest::newRow("east of UTC") << QByteArray("2024-03-05T09:07:03.045+01:00") << true
                                 << QDateTime(QDate(2024, 3, 5), QTime(8, 7, 3, 45), Qt::UTC) << 60;
    // 22:30 plus 5:30 is 04:00 on the first day of the next year. The sign covers the minutes too:
    // -(5 * 60 + 30) is -330, not -270.
    QTest::newRow("west, across midnight")
        << QByteArray("2024-12-31T22:30:00.000-05:30") << true
        << QDateTime(QDate(2025, 1, 1), QTime(4, 0), Qt::UTC) << -330;
    QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00.001+00:00") << true
                              << QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 1), Qt::UTC) << 0;
    QTest::newRow("Z") << QByteArray("1999-12-31T23:59:59.999Z") << true
                       << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC) << 0;
    // Refused rows carry an empty instant and a 0 that are not compared.
    QTest::newRow("no milliseconds")
        << QByteArray("2024-03-05T09:07:03+01:00") << false << QDateTime() << 0;
    QTest::newRow("letter in the hour")
        << QByteArray("2024-03-05T0x:07:03.045+01:00") << false << QDateTime() << 0;
    QTest::newRow("offset sign missing")
        << QByteArray("2024-03-05T09:07:03.045 01:00") << false << QDateTime() << 0;
}

void TestRecordLine::isoDateTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QDateTime, instant);
    QFETCH(int, offsetMin);

    std::int64_t ms = 0;
    std::int16_t offset = 0;
    QCOMPARE(parseIsoDateTime(text, ms, offset), ok);
    // The two outputs are looked at only after success, so nothing is asserted about their content
    // on a refusal.
    if (ok) {
        QCOMPARE(ms, instant.toMSecsSinceEpoch());
        QCOMPARE(int(offset), offsetMin);
    }
}

void TestRecordLine::formatDetection_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<int>("format"); // -1: refused

    QTest::newRow("journal header")
        << recordHeader(RecordFormat::Tsv).toUtf8() << int(RecordFormat::Tsv);
    QTest::newRow("csv header") << recordHeader(RecordFormat::Csv).toUtf8()
                                << int(RecordFormat::Csv);
    // This format is recognised by an object instead of a header. The time "x" would not parse,
    // which shows that detection does not judge the fields.
    QTest::newRow("jsonl object") << QByteArray("{\"time\":\"x\"}") << int(RecordFormat::Jsonl);
    QTest::newRow("influx line") << QByteArray("orvex,function=DCV\\ V index=0i 1") << -1;
    QTest::newRow("someone's spreadsheet") << QByteArray("a;b;c") << -1;
}

void TestRecordLine::formatDetection()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(int, format);

    const std::optional<RecordFormat> detected = detectRecordFormat(firstLine);
    // An empty optional becomes -1 so that one int column covers both outcomes.
    QCOMPARE(detected ? int(*detected) : -1, format);
}

// Runs on a QCoreApplication, without a window system. The moc file is included below because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRecordLine)
#include "tst_record_line.moc"
