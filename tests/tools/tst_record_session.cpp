// What orvex-record owes to the meter session: samples at the chosen pace, and a
// recording that goes on by itself through an unplug and a re-plug (the adapter's
// stable name, a symlink as under /dev/serial/by-id, re-pointed to a new device),
// with the loss and the return marked in the file.

#include "record_rig.h"

#include <QTemporaryDir>

#include <cstdio>

using namespace std::chrono_literals;
using A = Annunciator;

namespace {

// Points `link` at `target` in one step, as udev does when the adapter comes back.
bool pointLink(const QString& link, const std::string& target)
{
    const QString fresh = link + QStringLiteral(".new");
    QFile::remove(fresh);
    if (::symlink(target.c_str(), fresh.toLocal8Bit().constData()) != 0)
        return false;
    return std::rename(fresh.toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0;
}

} // namespace

class TestRecordSession : public QObject {
    Q_OBJECT

private slots:
    void sixSecondsAt120AMinuteKeepThePace();
    void unplugAndReplugAreMarkedAndRecordingResumes_data();
    void unplugAndReplugAreMarkedAndRecordingResumes();
};

Q_DECLARE_METATYPE(RecordFormat)

// A meter sending 4 frames a second, recorded at 120 a minute for 6 s.
void TestRecordSession::sixSecondsAt120AMinuteKeepThePace()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.234, 3, {A::Volt, A::DC});
    meter.start(cyclingSource({volts}));

    Recorder recorder;
    const QDateTime launched = QDateTime::currentDateTimeUtc();
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--duration", "6"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), 0);

    const WrittenOutput out = parseOutput(RecordFormat::Tsv, recorder.output());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    // About twelve; a loaded machine that shows the last ones late, after the end,
    // gives fewer, and that is no fault of the pace.
    QVERIFY2(out.rows.size() >= 8, qPrintable(QStringLiteral("%1 rows").arg(out.rows.size())));
    // The pace, against the slots the rate sets rather than the wall clock's window:
    // no row sooner than its slot allows (a row's time may lead its slot by up to
    // the frame it carries), and the last not behind the first by more than the
    // slots between them and its own delay (a clock counting each interval from
    // the meter's next frame would drift by about 125 ms a row).
    const auto timeOf = [&](std::size_t i) {
        return QDateTime::fromString(out.rows[i].time, Qt::ISODateWithMs);
    };
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const qint64 after = launched.msecsTo(timeOf(i));
        QVERIFY2(after >= qint64(i) * 500 - 300,
                 qPrintable(QStringLiteral("row %1 at %2 ms").arg(i).arg(after)));
    }
    const qint64 gaps = qint64(out.rows.size() - 1);
    const qint64 behind = timeOf(0).msecsTo(timeOf(out.rows.size() - 1)) - gaps * 500;
    QVERIFY2(behind < 600,
             qPrintable(
                 QStringLiteral("%1 ms behind the rate after %2 rows").arg(behind).arg(gaps + 1)));
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        QString why;
        QVERIFY2(rowShows(out.rows[i], i, readingOf(volts), &why), qPrintable(why));
    }
}

void TestRecordSession::unplugAndReplugAreMarkedAndRecordingResumes_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<QString>("formatName");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("restored");
    QTest::newRow("comment lines in tsv") << RecordFormat::Tsv << "tsv"
                                          << "line lost"
                                          << "line restored";
    QTest::newRow("events in jsonl") << RecordFormat::Jsonl << "jsonl"
                                     << "lineLost"
                                     << "lineRestored";
}

void TestRecordSession::unplugAndReplugAreMarkedAndRecordingResumes()
{
    QFETCH(RecordFormat, format);
    QFETCH(QString, formatName);
    QFETCH(QString, lost);
    QFETCH(QString, restored);

    const ReadingFrame before = frameFor(1.5, 3, {A::Volt, A::DC});
    const ReadingFrame after = frameFor(4.7, 3, {A::Ohm, A::Kilo});
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("usb-meter-if00-port0"));
    const QString file = dir.filePath(QStringLiteral("run.") + formatName);

    MeterSimulator first;
    std::error_code error;
    QVERIFY(first.open(error));
    QVERIFY(pointLink(link, first.portPath()));
    first.start(cyclingSource({before}));

    Recorder recorder;
    recorder.start({"--port", link, "--format", formatName, "--output", file});
    QVERIFY2(waitForFileRows(file, 2, format), qPrintable(recorder.errors()));

    first.hangUp(); // the cable is pulled
    QVERIFY2(recorder.waitForNote(QStringLiteral("line lost")), qPrintable(recorder.errors()));

    MeterSimulator second; // plugged in again: a new device under the same stable name
    QVERIFY(second.open(error));
    QVERIFY(pointLink(link, second.portPath()));
    second.start(cyclingSource({after}));
    QVERIFY2(recorder.waitForNote(QStringLiteral("line restored")), qPrintable(recorder.errors()));

    // Rows of the new device follow, without anyone pressing anything.
    QElapsedTimer clock;
    clock.start();
    WrittenOutput out;
    const MeterReading resumed = readingOf(after);
    auto resumedRows = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        out = parseOutput(format, f.readAll());
        return int(std::count_if(out.rows.begin(), out.rows.end(), [&](const WrittenRow& row) {
            return row.type == modeLabel(resumed.mode);
        }));
    };
    while (resumedRows() < 2 && clock.elapsed() < 20000)
        QTest::qWait(100);
    QVERIFY2(resumedRows() >= 2, qPrintable(recorder.errors()));

    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0); // lost, but back before the end

    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(out.notes.size(), 2);
    QVERIFY2(out.notes[0].contains(lost), qPrintable(out.notes[0]));
    QVERIFY2(out.notes[1].contains(restored), qPrintable(out.notes[1]));
    // Order: rows of the first device, the loss, the return, rows of the second.
    const QString kinds = out.lineKinds.join(QLatin1Char(' '));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^(row )+note note( row)+$")).match(kinds).hasMatch(),
        qPrintable(kinds));
    // The index runs on across the gap.
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        QCOMPARE(out.rows[i].index, QString::number(i));
}

QTEST_GUILESS_MAIN(TestRecordSession)
#include "tst_record_session.moc"
