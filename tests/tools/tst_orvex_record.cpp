// orvex-record end to end on simulated meters: rows at the sampling rate with
// the list's texts, every frame, a clean stop on a signal, ports it cannot open,
// --find, and no Gui library in the process.

#include "link/serial_port.h"
#include "record_rig.h"

#include <QTemporaryDir>

#include <pty.h>
#include <unistd.h>

using namespace std::chrono_literals;
using A = Annunciator;

Q_DECLARE_METATYPE(RecordFormat)

class TestOrvexRecord : public QObject {
    Q_OBJECT

private slots:
    void recordsSamplesWithTheListsTexts();
    void everyFrameGivesEveryFrameSent_data();
    void everyFrameGivesEveryFrameSent();
    void stopSignalEndsCleanly_data();
    void stopSignalEndsCleanly();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void mistakeOnTheCommandLine();
    void findNamesOnlyTheStreamingPort();
    void findWithoutAMeter();
    void noGuiLibraryLoaded();
};

// The session's samples, each with the texts the readings list shows for it, and
// never more often than the rate. (How close to the rate: tst_record_session.)
void TestOrvexRecord::recordsSamplesWithTheListsTexts()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame kiloohms = frameFor(4.7, 3, {A::Ohm, A::Kilo, A::Auto});
    meter.start(cyclingSource({kiloohms}));

    Recorder recorder;
    recorder.start(
        {"--port", QString::fromStdString(meter.portPath()), "--duration", "4", "--format", "csv"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.process.exitCode(), 0);

    const WrittenOutput out = parseOutput(RecordFormat::Csv, recorder.output());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(out.header, (QStringList{"Time", "Index", "Value", "Number", "Function", "Unit"}));
    QVERIFY2(out.rows.size() >= 3, qPrintable(QStringLiteral("%1 rows").arg(out.rows.size())));
    const MeterReading reading = readingOf(kiloohms);
    QCOMPARE(modeLabel(reading.mode), QStringLiteral("OHM K\u03A9")); // UTF-8 all the way
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        QString why;
        QVERIFY2(rowShows(out.rows[i], i, reading, &why), qPrintable(why));
    }
    // 120 a minute: samples, not frames (4 a second here), at least 500 ms apart.
    for (std::size_t i = 1; i < out.rows.size(); ++i) {
        const qint64 apart =
            QDateTime::fromString(out.rows[i - 1].time, Qt::ISODateWithMs)
                .msecsTo(QDateTime::fromString(out.rows[i].time, Qt::ISODateWithMs));
        QVERIFY2(apart >= 490, qPrintable(QStringLiteral("%1 ms").arg(apart)));
    }
}

void TestOrvexRecord::everyFrameGivesEveryFrameSent_data()
{
    QTest::addColumn<RecordFormat>("format");
    QTest::addColumn<QString>("formatName");
    QTest::newRow("tab-separated") << RecordFormat::Tsv << "tsv";
    QTest::newRow("comma-separated") << RecordFormat::Csv << "csv";
    QTest::newRow("JSON lines") << RecordFormat::Jsonl << "jsonl";
}

void TestOrvexRecord::everyFrameGivesEveryFrameSent()
{
    QFETCH(RecordFormat, format);
    QFETCH(QString, formatName);

    const std::vector<ReadingFrame> frames = {
        frameFor(1.234, 3, {A::Volt, A::DC}),
        frameFor(-0.012, 3, {A::Volt, A::DC}),
        frameFor(1e9, 0, {A::Ohm, A::Mega}), // open circuit: 0L, no number
        frameFor(12.34, 2, {A::Volt, A::Milli, A::AC}),
        frameFor(4.7, 3, {A::Ohm, A::Kilo}),
        frameFor(23.5, 1, {A::Celsius}),
        frameFor(230, 0, {A::Volt, A::AC}),
        frameFor(50.01, 2, {A::Hertz}),
    };
    PlayScript script;
    for (const ReadingFrame& f : frames)
        script.frame(f, 100ms);

    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frames.") + formatName);
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--every-frame", "--format",
                    formatName, "--output", file});
    // Bytes sent before the port is open would be lost to its emptied buffers.
    QVERIFY2(recorder.waitForNote(QStringLiteral("recording ")), qPrintable(recorder.errors()));
    meter.start(script.source());
    QVERIFY(meter.waitUntilFinished(20s));

    QVERIFY(waitForFileRows(file, int(frames.size()), format));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(format, written.readAll());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(out.rows.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        QString why;
        QVERIFY2(rowShows(out.rows[i], i, readingOf(frames[i]), &why), qPrintable(why));
    }
}

void TestOrvexRecord::stopSignalEndsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT, as Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM, as a service stop") << int(SIGTERM);
}

void TestOrvexRecord::stopSignalEndsCleanly()
{
    QFETCH(int, signalNumber);

    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.5, 3, {A::Volt, A::DC});
    meter.start(cyclingSource({volts}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--output", file});
    // Rows reach the file while the recorder runs: nothing waits in a buffer.
    QVERIFY2(waitForFileRows(file, 3), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.state(), QProcess::Running);
    recorder.signal(signalNumber);
    QVERIFY(recorder.finish(10000));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.process.exitCode(), 0);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, written.readAll());
    QVERIFY(out.endsWithLineBreak); // the last row is whole
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QVERIFY(out.rows.size() >= 3);
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        QString why;
        QVERIFY2(rowShows(out.rows[i], i, readingOf(volts), &why), qPrintable(why));
    }
}

void TestOrvexRecord::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("port"); // "busy": a pseudo-terminal another program holds
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such device") << "/dev/ttyUSB_not_there"
                                    << "There is no such device";
    QTest::newRow("not a serial port") << "/dev/null"
                                       << "is not a serial port";
    QTest::newRow("held by another program") << "busy"
                                             << "is busy";
}

void TestOrvexRecord::portThatCannotBeOpened()
{
    QFETCH(QString, port);
    QFETCH(QString, reason);

    MeterSimulator meter;
    SerialPort holder;
    if (port == QLatin1String("busy")) {
        std::error_code error;
        QVERIFY(meter.open(error));
        QVERIFY(holder.openPort(meter.portPath(), error));
        port = QString::fromStdString(meter.portPath());
    }
    // The output names a file with something in it: a failed start must leave it be.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.tsv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier recording\n");
    }
    Recorder recorder;
    recorder.start({"--port", port, "--output", file});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY2(recorder.errors().contains(QStringLiteral("open port error")),
             qPrintable(recorder.errors()));
    QVERIFY2(recorder.errors().contains(reason), qPrintable(recorder.errors()));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier recording\n"));
}

void TestOrvexRecord::mistakeOnTheCommandLine()
{
    Recorder recorder;
    recorder.start({"--rate", "0", "--port", "/dev/null"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 2);
    QVERIFY2(recorder.errors().startsWith(QStringLiteral("orvex-record: option '--rate'")),
             qPrintable(recorder.errors()));
    QVERIFY(recorder.output().isEmpty());
}

void TestOrvexRecord::findNamesOnlyTheStreamingPort()
{
    MeterSimulator streaming;
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(streaming.open(error));
    QVERIFY(silent.open(error));
    const ReadingFrame volts = frameFor(1.234, 3, {A::Volt, A::DC});
    streaming.start(cyclingSource({volts}));

    const QString streamingPath = QString::fromStdString(streaming.portPath());
    const QString silentPath = QString::fromStdString(silent.portPath());
    Recorder recorder;
    recorder.start({"--find", streamingPath, silentPath, "/dev/null"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(recorder.output()),
             streamingPath + QStringLiteral("\t1.234 V\tDCV V\n"));
    QVERIFY2(recorder.errors().contains(silentPath + QStringLiteral(": silent")),
             qPrintable(recorder.errors()));
    QVERIFY2(
        recorder.errors().contains(QStringLiteral("/dev/null: /dev/null is not a serial port")),
        qPrintable(recorder.errors()));
}

void TestOrvexRecord::findWithoutAMeter()
{
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(silent.open(error));
    Recorder recorder;
    recorder.start({"--find", QString::fromStdString(silent.portPath()), "/dev/null"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY(recorder.output().isEmpty());
    QVERIFY(recorder.errors().contains(QStringLiteral("no meter found")));
}

// Read from the running process, so that a plugin loaded late would show too.
void TestOrvexRecord::noGuiLibraryLoaded()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(cyclingSource({frameFor(1.5, 3, {A::Volt, A::DC})}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("maps.tsv"));
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--output", file});
    QVERIFY2(waitForFileRows(file, 1), qPrintable(recorder.errors()));

    QFile maps(QStringLiteral("/proc/%1/maps").arg(recorder.process.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLatin1(maps.readAll());
    QVERIFY(mapped.contains(QStringLiteral("libQt6Core"))); // the check reads the right thing
    QVERIFY(!mapped.contains(QStringLiteral("libQt6Gui")));
    QVERIFY(!mapped.contains(QStringLiteral("libQt6Widgets")));

    recorder.signal(SIGTERM);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestOrvexRecord)
#include "tst_orvex_record.moc"
