// Whole recordings read back through the chunked reader: any chunking gives the
// same recording; bad lines are named once with their numbers and the rest opens; a
// line cut by a crash is skipped and said; an unknown format is refused; the trace
// breaks where the quantity changes, the line was lost or readings fell silent; an
// autorange (DCV V to DCV mV, OHM to KOHM) is one series in the base unit.

#include "core/analysis/recording_reader.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"
#include "decimal_comma.h"

#include <QtTest>

// Builds recordings in memory with the real writers, sometimes with hand-made lines mixed in, and
// feeds them to a RecordingReader piece by piece. Most tests go through readInChunks, which ends
// with finish() and returns the series, events and problems to compare. Readings come one a second
// and mostly carry a value derived from their second, so expected values, line numbers and break
// positions can be worked out by hand. The last test of a period calls typicalPeriodMs on a bare
// Series with no reader involved.
Q_DECLARE_METATYPE(RecordFormat)
Q_DECLARE_METATYPE(QList<ModeIndex>)

namespace {

// Counts from 12:00:00 at +01:00, so 3725 gives 13:02:05. The hour does not roll over into the
// next day, so the argument must stay below 43200.
LocalTime atSecond(int second)
{
    LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 17;
    t.hour = 12 + second / 3600;
    t.minute = std::uint16_t(second / 60 % 60);
    t.second = std::uint16_t(second % 60);
    t.utcOffsetSeconds = 3600;
    return t;
}

// Readings once a second in volts: second s reads s / 1000 V.
QByteArray volts(RecordFormat format, int from, int to, ModeIndex mode = Mode::DcVolt)
{
    // The range includes from and excludes to, so volts(0, 10) and volts(10, 12) join with no
    // second doubled or missed. In another mode the same figure is shown in that mode's unit:
    // second 10 in millivolts is 0.010 mV.
    QString text;
    for (int s = from; s < to; ++s)
        text +=
            recordLine(format, atSecond(s), std::uint64_t(s), MeterReading{s / 1000.0, 3, mode});
    return text.toUtf8();
}

// Pass a reader to ask it afterwards about its format or refusal; otherwise a local one serves and
// is dropped. With no bytes the loop does not run, and finish() alone has to give the verdict.
RecordingSeries readInChunks(const QByteArray& bytes, int chunk, RecordingReader* reader = nullptr)
{
    RecordingReader local;
    RecordingReader& r = reader ? *reader : local;
    // The last slice is shortened to what is left, since sliced() must not run past the end: 10
    // bytes in chunks of 7 go in as 7 and 3. The chunk must be positive or the loop would not
    // advance.
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        r.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(chunk, bytes.size() - at)));
    return r.finish();
}

} // namespace

class TestRecordingReader : public QObject {
    Q_OBJECT

private slots:
    // Runs before the tests, which are not run if it reports a problem.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void chunkingChangesNothing_data();
    void chunkingChangesNothing();
    void badLinesNamedOnceAndTheRestOpens();
    void manyBadLinesCounted();
    void lastLineCutShort_data();
    void lastLineCutShort();
    void unknownFormatRefused_data();
    void unknownFormatRefused();
    void breaks_data();
    void breaks();
    void autorangeIsOneSeries_data();
    void autorangeIsOneSeries();
    void unknownFunctionsKeepTheirOwnSeries();
    void typicalPeriod();
};

void TestRecordingReader::chunkingChangesNothing_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<int>("chunk");

    // Single bytes put a chunk border at every possible place, inside times, numbers and line ends
    // alike.
    QTest::newRow("journal, one byte at a time") << RecordFormat::Tsv << 1;
    QTest::newRow("journal, 7 bytes") << RecordFormat::Tsv << 7;
    // Far larger than the fifty rows, so the recording arrives in a single feed.
    QTest::newRow("journal, whole") << RecordFormat::Tsv << (1 << 20);
    QTest::newRow("csv, 13 bytes") << RecordFormat::Csv << 13;
    QTest::newRow("jsonl, 64 bytes") << RecordFormat::Jsonl << 64;
}

void TestRecordingReader::chunkingChangesNothing()
{
    QFETCH(RecordFormat, format);
    QFETCH(int, chunk);

    const QByteArray bytes = recordHeader(format).toUtf8() + volts(format, 0, 50);
    RecordingReader reader;
    const RecordingSeries recording = readInChunks(bytes, chunk, &reader);
    QVERIFY(!reader.refused());
    // The reader is not told the format; it has to find it from the bytes, even when they arrive
    // one at a time.
    QCOMPARE(reader.format(), format);
    QVERIFY2(recording.problems.isEmpty(), qPrintable(recording.problems.join('\n')));
    QCOMPARE(recording.series.size(), std::size_t(1));
    const Series& series = recording.series.front();
    QCOMPARE(series.label(), QStringLiteral("DCV V"));
    QCOMPARE(series.quantity, Quantity::DcVoltage);
    QCOMPARE(series.unit, QStringLiteral("V"));
    QCOMPARE(series.size(), std::size_t(50));
    // Second 37 was written as 37 / 1000 V, and it lies 37000 ms after the first reading.
    QCOMPARE(series.value[37], 0.037);
    QCOMPARE(series.timeMs[37] - series.timeMs[0], 37000);
    QCOMPARE(series.timeMs[0], atSecond(0).msecsSinceEpoch());
    QVERIFY(series.breaksBefore.empty());
}

void TestRecordingReader::badLinesNamedOnceAndTheRestOpens()
{
    QByteArray bytes = recordHeader(RecordFormat::Tsv).toUtf8() + volts(RecordFormat::Tsv, 0, 6);
    bytes += "2026-12-17T12:00:06.000+01:00\t6\t0.006\tabc\tDCV V\tV\n"; // line 8
    bytes += volts(RecordFormat::Tsv, 7, 10);
    bytes += "garbage\n"; // line 12
    bytes += volts(RecordFormat::Tsv, 10, 12);

    const RecordingSeries recording = readInChunks(bytes, 5);
    QCOMPARE(recording.problems,
             QStringList({"line 8: not a number", "line 12: 1 fields, 6 expected"}));
    QCOMPARE(recording.readingCount(), std::size_t(11));
}

void TestRecordingReader::manyBadLinesCounted()
{
    QByteArray bytes = recordHeader(RecordFormat::Csv).toUtf8();
    // Five more than the reader names one by one, so the surplus has to be folded into a count.
    for (int i = 0; i < RecordingReader::NamedBadLines + 5; ++i)
        bytes += "x\n";
    bytes += volts(RecordFormat::Csv, 0, 3);

    const RecordingSeries recording = readInChunks(bytes, 4096);
    QCOMPARE(recording.problems.size(), RecordingReader::NamedBadLines + 1);
    QCOMPARE(recording.problems.front(), QStringLiteral("line 2: 1 fields, 6 expected"));
    QCOMPARE(recording.problems.back(), QStringLiteral("5 more bad lines skipped"));
    QCOMPARE(recording.readingCount(), std::size_t(3));
}

void TestRecordingReader::lastLineCutShort_data()
{
    QTest::addColumn<RecordFormat>("format");
    // Bytes of the last line that reached the disk; below zero, counted from its end.
    QTest::addColumn<int>("keep");

    // "mV" cut to "m" would still read as a row, in the wrong unit.
    QTest::newRow("journal cut in the unit") << RecordFormat::Tsv << -2;
    // The time takes 29 characters and the tab one more, so the cut falls right before the index.
    QTest::newRow("journal cut after the time") << RecordFormat::Tsv << 30;
    // Time and comma take 30 bytes, "10," three more, and the last three are the "0.0" of 0.010: a
    // cut that still looks like a number.
    QTest::newRow("csv cut in the value") << RecordFormat::Csv << 36;
    // Drops the closing brace and the line end.
    QTest::newRow("jsonl cut before the brace") << RecordFormat::Jsonl << -2;
}

void TestRecordingReader::lastLineCutShort()
{
    QFETCH(RecordFormat, format);
    QFETCH(int, keep);

    const QByteArray whole = recordHeader(format).toUtf8() + volts(format, 0, 10);
    // Written in millivolts while the ten rows before are in volts, so a cut unit taken at face
    // value would show up as a second series.
    const QByteArray last = volts(format, 10, 11, Mode::DcMillivolt);
    const RecordingSeries recording =
        readInChunks(whole + last.left(keep < 0 ? last.size() + keep : keep), 16);
    // Ten whole rows come before the cut one, making it the 11th; the header adds one except in
    // JSONL, which has none. So 12 for the journal and CSV, 11 for JSONL.
    const int lineNumber = (format == RecordFormat::Jsonl ? 0 : 1) + 11;
    QCOMPARE(recording.problems,
             QStringList(QStringLiteral("line %1: cut short (the recording ended mid-line); "
                                        "skipped")
                             .arg(lineNumber)));
    QCOMPARE(recording.readingCount(), std::size_t(10));
    QCOMPARE(recording.series.size(), std::size_t(1)); // the cut millivolt row is not a series
}

void TestRecordingReader::unknownFormatRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");

    const QString unknown =
        QStringLiteral("not a recording in a format Orvex reads (tsv (the journal), csv, jsonl)");
    QTest::newRow("influx lines") << QByteArray("orvex,unit=V index=0i,number=1.5 1\n") << unknown;
    // The length is given explicitly. The bytes contain line ends, so there is a first line to
    // judge, and it starts with a byte that is not ASCII.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n", 8) << unknown;
    // Blank lines do not settle the format; "hello" is the first line that can, and it gets the
    // same refusal as other strangers.
    QTest::newRow("blank lines, then a stranger") << QByteArray("\n\n  \nhello\n") << unknown;
    // Nothing is fed at all, which has a message of its own.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("the file holds no recording");
}

void TestRecordingReader::unknownFormatRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);

    RecordingReader reader;
    const RecordingSeries recording = readInChunks(bytes, 3, &reader);
    QVERIFY(reader.refused());
    QCOMPARE(reader.refusal(), refusal);
    QCOMPARE(recording.readingCount(), std::size_t(0));
}

void TestRecordingReader::breaks_data()
{
    // A break is the index, within the first series, of the reading that starts the new stretch.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("voltBreaks");
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<int>("events");

    const RecordFormat tsv = RecordFormat::Tsv;
    const QByteArray header = recordHeader(tsv).toUtf8();
    QTest::newRow("steady") << header + volts(tsv, 0, 20) << QList<int>{} << 1 << 0;
    // From second 9 to second 12 is exactly three periods of 1 s, which is still joined.
    QTest::newRow("three periods missing: no break")
        << header + volts(tsv, 0, 10) + volts(tsv, 12, 20) << QList<int>{} << 1 << 0;
    // From second 9 to second 14 is five periods. Ten readings came before, so the break stands at
    // index 10.
    QTest::newRow("more than three periods missing")
        << header + volts(tsv, 0, 10) + volts(tsv, 14, 20) << QList<int>{10} << 1 << 0;
    // The AC readings go to a second series. The volts are silent from 9 to 12, which would not
    // break by itself as the row above shows, so the break comes from the change of quantity.
    QTest::newRow("quantity changes and comes back")
        << header + volts(tsv, 0, 10) + volts(tsv, 10, 12, Mode::AcVolt) + volts(tsv, 12, 20)
        << QList<int>{10} << 2 << 0;
    // The millivolt rows belong to the same series, so its twenty readings run on without a gap.
    QTest::newRow("autorange to mV and back: no break")
        << header + volts(tsv, 0, 10) + volts(tsv, 10, 12, Mode::DcMillivolt) + volts(tsv, 12, 20)
        << QList<int>{} << 1 << 0;
    // The 2 s from second 9 to second 11 are too short to break, so the events must do it. Two
    // events in the same place make one break.
    QTest::newRow("line lost and restored")
        << header + volts(tsv, 0, 10) +
               recordEventLine(tsv, atSecond(10), LineEvent::Lost, "unplugged").toUtf8() +
               recordEventLine(tsv, atSecond(10), LineEvent::Restored).toUtf8() + volts(tsv, 11, 20)
        << QList<int>{10} << 1 << 2;
    // A loss with no restore after it is enough, even though the readings carry on without missing
    // a second. JSONL needs no header in front.
    QTest::newRow("jsonl events break too")
        << volts(RecordFormat::Jsonl, 0, 5) +
               recordEventLine(RecordFormat::Jsonl, atSecond(5), LineEvent::Lost).toUtf8() +
               volts(RecordFormat::Jsonl, 5, 9)
        << QList<int>{5} << 1 << 1;
}

void TestRecordingReader::breaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, voltBreaks);
    QFETCH(int, seriesCount);
    QFETCH(int, events);

    const RecordingSeries recording = readInChunks(bytes, 100);
    QVERIFY(recording.problems.isEmpty());
    QCOMPARE(int(recording.series.size()), seriesCount);
    QCOMPARE(int(recording.events.size()), events);
    // Every row starts with DC volts, so the first series is the one the expected breaks refer to.
    const Series& series = recording.series.front();
    QList<int> found;
    for (const std::uint32_t b : series.breaksBefore)
        found << int(b);
    QCOMPARE(found, voltBreaks);
}

void TestRecordingReader::typicalPeriod()
{
    Series series;
    // The steps are 1000 ms five times, one pause of 7000 and one of 500. The answer is the usual
    // step, not the mean of about 1786 ms, which the pause would pull up.
    series.timeMs = {0, 1000, 2000, 3000, 10000, 11000, 12000, 12500};
    QCOMPARE(typicalPeriodMs(series), 1000);
    // A single reading has no step to measure, and the answer is 0.
    series.timeMs = {5};
    QCOMPARE(typicalPeriodMs(series), 0);
}

void TestRecordingReader::autorangeIsOneSeries_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<QList<ModeIndex>>("modes"); // one a second, in turn
    QTest::addColumn<QList<double>>("shown");    // as the meter showed them
    QTest::addColumn<QList<double>>("base");     // in the base unit
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");

    // Returning to volts at the end shows that a function seen before is not listed twice in the
    // label, which names the functions in the order they first appear.
    const QList<ModeIndex> voltsAndBack = {Mode::DcVolt, Mode::DcVolt, Mode::DcMillivolt,
                                           Mode::DcMillivolt, Mode::DcVolt};
    const QList<double> batteryShown = {1.002, 1.001, 999.5, 998.25, 1.003};
    const QList<double> batteryBase = {1.002, 1.001, 0.9995, 0.99825, 1.003};
    for (const auto& [name, format] :
         {std::pair{"journal", RecordFormat::Tsv}, std::pair{"csv", RecordFormat::Csv},
          std::pair{"jsonl", RecordFormat::Jsonl}})
        QTest::addRow("volts to millivolts and back, %s", name)
            << format << voltsAndBack << batteryShown << batteryBase
            << QStringLiteral("DCV V / DCV mV") << QStringLiteral("V");
    // Greek capital omega, not the separate ohm sign U+2126: the two look alike but would not
    // compare equal.
    const QString ohm(QChar(0x03A9));
    // Two range changes in four readings: 999.9 kilohms become 999900 ohms, and 1.0 megohm becomes
    // 1e6.
    QTest::newRow("a resistance crossing 1 kOhm and 1 MOhm")
        << RecordFormat::Tsv
        << QList<ModeIndex>{Mode::Ohm, Mode::Kiloohm, Mode::Kiloohm, Mode::Megohm}
        << QList<double>{999.9, 1.0, 999.9, 1.0} << QList<double>{999.9, 1000.0, 999900.0, 1e6}
        << QStringLiteral("OHM %1 / OHM K%1 / OHM M%1").arg(ohm) << ohm;
    QTest::newRow("microamps to milliamps")
        << RecordFormat::Csv << QList<ModeIndex>{Mode::DcMicroampere, Mode::DcMilliampere}
        << QList<double>{3999.0, 4.001} << QList<double>{0.003999, 0.004001}
        << QStringLiteral("DCA uA / DCA mA") << QStringLiteral("A");
}

// A recording written before the quantities were known says the prefix in its
// function and unit: read back, an autorange is one series in the base unit, no
// break in the trace, each reading still known as it was shown.
void TestRecordingReader::autorangeIsOneSeries()
{
    QFETCH(RecordFormat, format);
    QFETCH(QList<ModeIndex>, modes);
    QFETCH(QList<double>, shown);
    QFETCH(QList<double>, base);
    QFETCH(QString, label);
    QFETCH(QString, unit);

    QByteArray bytes = recordHeader(format).toUtf8();
    for (int i = 0; i < modes.size(); ++i)
        bytes +=
            recordLine(format, atSecond(i), std::uint64_t(i), MeterReading{shown[i], 3, modes[i]})
                .toUtf8();
    // Chunks of 11 bytes are shorter than a row, so each row is put together from several feeds.
    const RecordingSeries recording = readInChunks(bytes, 11);
    QVERIFY2(recording.problems.isEmpty(), qPrintable(recording.problems.join('\n')));
    QCOMPARE(recording.series.size(), std::size_t(1));
    const Series& series = recording.series.front();
    QCOMPARE(series.label(), label);
    QCOMPARE(series.unit, unit);
    QVERIFY(series.breaksBefore.empty());
    QCOMPARE(int(series.size()), modes.size());
    for (int i = 0; i < modes.size(); ++i) {
        // QCOMPARE allows doubles a tiny relative difference, which absorbs the rounding of the
        // change of unit.
        QCOMPARE(series.value[std::size_t(i)], base[i]);
        QCOMPARE(series.shownUnit(std::size_t(i)).function, modeLabel(modes[i]));
        QCOMPARE(series.shownUnit(std::size_t(i)).unit, unitText(modes[i]));
        // The way back from the base unit: 0.9995 V must be given as 999.5 again for the reading
        // recorded in millivolts.
        QCOMPARE(series.shownValue(std::size_t(i)), shown[i]);
    }
}

// A function the table does not know (a hand-made file, a later version's) keeps
// a series of its own in its unit as written, as does a known function written
// with another unit: its prefix cannot be trusted.
void TestRecordingReader::unknownFunctionsKeepTheirOwnSeries()
{
    // Rows 0 and 2 share the unknown "DCV kV" and form one series although another row lies
    // between them. Row 1 pairs a known function with the wrong unit, and row 3 is an ordinary
    // volt row, which makes three series in order of first appearance.
    QByteArray bytes = recordHeader(RecordFormat::Tsv).toUtf8();
    bytes += "2026-12-17T12:00:00.000+01:00\t0\t1.5\t1.5\tDCV kV\tkV\n";
    bytes += "2026-12-17T12:00:01.000+01:00\t1\t2.5\t2.5\tDCV V\tmV\n";
    bytes += "2026-12-17T12:00:02.000+01:00\t2\t3.5\t3.5\tDCV kV\tkV\n";
    bytes += "2026-12-17T12:00:03.000+01:00\t3\t4.5\t4.5\tDCV V\tV\n";
    const RecordingSeries recording = readInChunks(bytes, 1 << 20);
    QCOMPARE(recording.series.size(), std::size_t(3));
    QCOMPARE(recording.series[0].label(), QStringLiteral("DCV kV"));
    QCOMPARE(recording.series[0].unit, QStringLiteral("kV"));
    QCOMPARE(recording.series[0].value, (std::vector<double>{1.5, 3.5}));
    QCOMPARE(recording.series[1].unit, QStringLiteral("mV"));
    // The 2.5 stays as written; it is neither scaled to volts nor merged with the 4.5 V of the
    // proper volt series.
    QCOMPARE(recording.series[1].value, std::vector<double>{2.5});
    QCOMPARE(recording.series[2].quantity, Quantity::DcVoltage);
    QCOMPARE(recording.series[2].value, std::vector<double>{4.5});
}

QTEST_GUILESS_MAIN(TestRecordingReader)
#include "tst_recording_reader.moc"
