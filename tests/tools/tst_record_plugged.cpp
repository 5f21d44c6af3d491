// orvex-record --port auto: it waits for a port on which a meter is heard (those
// there at the start, then each one plugged in), records it, and after an unplug
// takes back the same cable or the next one a meter is heard on. The "plugging"
// is a link to a simulated meter's pseudo-terminal made in a folder the recorder
// watches in place of /dev.

#include "record_rig.h"

#include <QTemporaryDir>

#include <cstdio>

using A = Annunciator;

namespace {

bool plugIn(const QString& link, const std::string& target)
{
    return ::symlink(target.c_str(), link.toLocal8Bit().constData()) == 0;
}

// The recorder watching `folder` for ports plugged in.
void startWaiting(Recorder& recorder, const QString& folder, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVEX_DEVICE_DIR"), folder);
    recorder.process.setProcessEnvironment(environment);
    recorder.start(QStringList{"--port", "auto"} + arguments);
}

// The rows of `file` whose function is that of `frame`.
int rowsShowing(const QString& file, const ReadingFrame& frame, WrittenOutput& out)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    out = parseOutput(RecordFormat::Tsv, f.readAll());
    const MeterReading reading = readingOf(frame);
    return int(std::count_if(out.rows.begin(), out.rows.end(), [&](const WrittenRow& row) {
        return row.type == modeLabel(reading.mode);
    }));
}

bool waitForRowsShowing(const QString& file, const ReadingFrame& frame, int rows,
                        WrittenOutput& out)
{
    QElapsedTimer clock;
    clock.start();
    while (rowsShowing(file, frame, out) < rows && clock.elapsed() < 20000)
        QTest::qWait(100);
    return rowsShowing(file, frame, out) >= rows;
}

} // namespace

class TestRecordPlugged : public QObject {
    Q_OBJECT

private slots:
    void recordsAMeterThereAtTheStart();
    void recordsTheCablePluggedInAndTheOneAfterAnUnplug_data();
    void recordsTheCablePluggedInAndTheOneAfterAnUnplug();
    void stopWhileWaitingWritesNothing_data();
    void stopWhileWaitingWritesNothing();
};

void TestRecordPlugged::recordsAMeterThereAtTheStart()
{
    QTemporaryDir dev;
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.5, 3, {A::Volt, A::DC});
    meter.start(cyclingSource({volts}));
    const QString port = dev.filePath(QStringLiteral("ttyACM0"));
    QVERIFY(plugIn(port, meter.portPath()));

    Recorder recorder;
    startWaiting(recorder, dev.path(), {"--duration", "3"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY2(recorder.errors().contains(QStringLiteral("heard fs9721 on %1, 2400 8N1").arg(port)),
             qPrintable(recorder.errors()));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, recorder.output());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QVERIFY2(!out.rows.empty(), qPrintable(recorder.errors()));
    QString why;
    QVERIFY2(rowShows(out.rows[0], 0, readingOf(volts), &why), qPrintable(why));
}

void TestRecordPlugged::recordsTheCablePluggedInAndTheOneAfterAnUnplug_data()
{
    QTest::addColumn<QString>("replugged");
    // The same name back is taken back by the session itself; another is heard.
    QTest::newRow("the same cable back") << "ttyUSB3";
    QTest::newRow("another cable") << "ttyACM1";
}

void TestRecordPlugged::recordsTheCablePluggedInAndTheOneAfterAnUnplug()
{
    QFETCH(QString, replugged);

    QTemporaryDir dev;
    const QString file = dev.filePath(QStringLiteral("run.tsv"));
    // A port with no meter, there from the start: listened on, and passed over.
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(silent.open(error));
    QVERIFY(plugIn(dev.filePath(QStringLiteral("ttyUSB0")), silent.portPath()));
    // Neither a port kind that is plugged in, nor a port: never listened on.
    QVERIFY(QFile(dev.filePath(QStringLiteral("ttyS4"))).open(QIODevice::WriteOnly));

    Recorder recorder;
    startWaiting(recorder, dev.path(), {"--output", file});
    QVERIFY2(recorder.waitForNote(
                 QStringLiteral("waiting for a meter: listening on %1, then on each port "
                                "plugged in")
                     .arg(dev.filePath(QStringLiteral("ttyUSB0")))),
             qPrintable(recorder.errors()));

    const ReadingFrame before = frameFor(1.5, 3, {A::Volt, A::DC});
    const ReadingFrame after = frameFor(4.7, 3, {A::Ohm, A::Kilo});
    MeterSimulator first;
    QVERIFY(first.open(error));
    first.start(cyclingSource({before}));
    const QString port = dev.filePath(QStringLiteral("ttyUSB3"));
    QVERIFY(plugIn(port, first.portPath()));
    QVERIFY2(recorder.waitForNote(QStringLiteral("heard fs9721 on %1").arg(port)),
             qPrintable(recorder.errors()));
    WrittenOutput out;
    QVERIFY2(waitForRowsShowing(file, before, 2, out), qPrintable(recorder.errors()));

    first.hangUp(); // the cable is pulled: its node goes
    QVERIFY(QFile::remove(port));
    QVERIFY2(recorder.waitForNote(QStringLiteral("line lost")), qPrintable(recorder.errors()));

    MeterSimulator second;
    QVERIFY(second.open(error));
    second.start(cyclingSource({after}));
    QVERIFY(plugIn(dev.filePath(replugged), second.portPath()));
    QVERIFY2(recorder.waitForNote(QStringLiteral("line restored")), qPrintable(recorder.errors()));
    QVERIFY2(waitForRowsShowing(file, after, 2, out), qPrintable(recorder.errors()));

    recorder.signal(SIGTERM);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0); // lost, but back before the end
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    // Rows of the first meter, the loss, the return, rows of the second, the index
    // running on across the gap.
    const QString kinds = out.lineKinds.join(QLatin1Char(' '));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^(row )+note note( row)+$")).match(kinds).hasMatch(),
        qPrintable(kinds));
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        QCOMPARE(out.rows[i].index, QString::number(i));
}

void TestRecordPlugged::stopWhileWaitingWritesNothing_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("nothing plugged in") << false;
    QTest::newRow("listening on a silent port") << true;
}

// A stop ends the wait at once, and an output that was never recorded to is
// neither made nor emptied.
void TestRecordPlugged::stopWhileWaitingWritesNothing()
{
    QFETCH(bool, listening);

    QTemporaryDir dev;
    const QString file = dev.filePath(QStringLiteral("kept.tsv"));
    {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("yesterday\n");
    }
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(silent.open(error));

    Recorder recorder;
    startWaiting(recorder, dev.path(), {"--output", file});
    QVERIFY2(recorder.waitForNote(QStringLiteral("waiting for a meter")),
             qPrintable(recorder.errors()));
    if (listening) // the listening lasts about 3 s on a port that never speaks
        QVERIFY(plugIn(dev.filePath(QStringLiteral("ttyUSB1")), silent.portPath()));
    QTest::qWait(300);
    recorder.signal(SIGTERM);
    QVERIFY2(recorder.finish(10000), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY2(recorder.errors().contains(QStringLiteral("stopped before a meter was heard")),
             qPrintable(recorder.errors()));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("yesterday\n"));
}

QTEST_GUILESS_MAIN(TestRecordPlugged)
#include "tst_record_plugged.moc"
