// orvex-record end to end on simulated meters: rows at the sampling rate with
// the list's texts, every frame, a clean stop on a signal, ports it cannot open,
// --find, and no Gui library in the process.

#include "link/encoders/simulated_show.h"
#include "link/meter_port.h"
#include "record_rig.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using A = Annunciator;

Q_DECLARE_METATYPE(RecordFormat)
Q_DECLARE_METATYPE(Protocol)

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
    void everyFrameInEachFamily_data();
    void everyFrameInEachFamily();
    void lookAlikeGivesNoRowAsTheSegmentFamily();
    void autoFindsTheFamilyFirst();
    void autoRecordsAtTheSpeedHeard();
    void autoOnASilentPort();
    void listProtocolsNamesEachFamily();
    void unknownProtocolIsAMistake();
    void findNamesOnlyTheStreamingPort();
    void findWithoutAMeter();
    void findLeavesALineInUseAlone();
    void stopSignalMidListenGivesTheLineBack_data();
    void stopSignalMidListenGivesTheLineBack();
    void fifoWithoutAReaderEndsAtOnce();
    void namesThatAreNotUtf8();
    void noGuiLibraryLoaded();
};

namespace {

SimulatedShow show(double value, int decimals, ModeIndex mode)
{
    SimulatedShow s;
    s.value = value;
    s.decimals = decimals;
    s.mode = mode;
    return s;
}

// The line settings a program relies on, as tcgetattr gives them.
bool sameLine(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

} // namespace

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
    // 120 a minute: samples, not frames (4 a second here). A row's time is when its
    // frame arrived, the newest before the row's slot, and slots are 500 ms apart:
    // each row is a newer frame than the one before, and the run spans its slots
    // but for at most one interval of frames arriving early and shown late on a
    // loaded machine.
    const auto timeOf = [&](std::size_t i) {
        return QDateTime::fromString(out.rows[i].time, Qt::ISODateWithMs);
    };
    for (std::size_t i = 1; i < out.rows.size(); ++i) {
        const qint64 apart = timeOf(i - 1).msecsTo(timeOf(i));
        QVERIFY2(apart > 0, qPrintable(QStringLiteral("%1 ms").arg(apart)));
    }
    const qint64 gaps = qint64(out.rows.size() - 1);
    const qint64 whole = timeOf(0).msecsTo(timeOf(out.rows.size() - 1));
    QVERIFY2(whole >= gaps * 500 - 500,
             qPrintable(QStringLiteral("%1 ms for %2 gaps").arg(whole).arg(gaps)));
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
    MeterPort holder;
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
    // One line: what failed, then the system's reason.
    static const QRegularExpression line(QStringLiteral("^orvex-record: open port error: .+$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch said = line.match(recorder.errors());
    QVERIFY2(said.hasMatch(), qPrintable(recorder.errors()));
    QVERIFY2(said.captured().contains(reason), qPrintable(recorder.errors()));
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

void TestOrvexRecord::everyFrameInEachFamily_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<int>("baud"); // 0: the family's first speed, --baud not given
    for (const ProtocolFamily* family : protocolFamilies())
        QTest::newRow(family->name.data()) << family->id << 0;
    // A meter at another of its family's speeds is heard only with --baud: at
    // the first, the port would receive garbage.
    QTest::newRow("es519xx at 2400 baud") << Protocol::Es519xx << 2400;
    QTest::newRow("ascii14-polled at 9600 baud") << Protocol::Ascii14Polled << 9600;
}

// Each family's frames read through its own layout, with the value and the unit
// of its function; the polled meter answers as often as it is asked.
void TestOrvexRecord::everyFrameInEachFamily()
{
    QFETCH(Protocol, protocol);
    QFETCH(int, baud);
    const std::vector<SimulatedShow> shows = {
        show(1.234, 3, Mode::DcVolt),
        show(-0.012, 3, Mode::DcVolt),
        show(100.4, 1, Mode::Ohm),
        show(23.5, 1, Mode::Celsius),
    };
    PlayScript script;
    for (const SimulatedShow& s : shows) {
        const std::vector<std::uint8_t> frame = encodeFamilyFrame(protocol, s);
        if (frame.empty())
            QFAIL("the family's simulated meter cannot show this");
        script.frame(frame, 300ms);
    }
    MeterSimulator meter(protocol, baud);
    std::error_code error;
    QVERIFY(meter.open(error));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frames.jsonl"));
    QStringList arguments = {"--port",
                             QString::fromStdString(meter.portPath()),
                             "--protocol",
                             protocolName(protocol),
                             "--every-frame",
                             "--format",
                             "jsonl",
                             "--output",
                             file};
    if (baud != 0)
        arguments << QStringLiteral("--baud") << QString::number(baud);
    Recorder recorder;
    recorder.start(arguments);
    QVERIFY2(recorder.waitForNote(QStringLiteral("recording ")), qPrintable(recorder.errors()));
    meter.start(script.source());
    QVERIFY(meter.waitUntilFinished(20s));
    QVERIFY2(waitForFileRows(file, int(shows.size()), RecordFormat::Jsonl),
             qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(RecordFormat::Jsonl, written.readAll());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(out.rows.size(), shows.size());
    // A five-digit meter may show more decimals on its range than asked for:
    // the number, the function and the unit are what must come through.
    for (std::size_t i = 0; i < shows.size(); ++i) {
        const WrittenRow& row = out.rows[i];
        QCOMPARE(row.index, QString::number(i));
        QCOMPARE(row.number.toDouble(), shows[i].value);
        QVERIFY2(row.value.toDouble() == shows[i].value, qPrintable(row.value));
        QCOMPARE(row.type, modeLabel(shows[i].mode));
        QCOMPARE(row.unit, unitText(shows[i].mode));
    }
}

// A 15-byte meter's first 14 bytes carry the 14-byte family's positions: read as
// that family, it must give no row at all rather than wrong ones.
void TestOrvexRecord::lookAlikeGivesNoRowAsTheSegmentFamily()
{
    const std::vector<std::uint8_t> frame =
        encodeFamilyFrame(Protocol::Dtm0660, show(1.234, 3, Mode::DcVolt));
    if (frame.empty())
        QFAIL("the 15-byte family's simulated meter sends nothing");
    MeterSimulator meter(Protocol::Dtm0660);
    std::error_code error;
    QVERIFY(meter.open(error));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frames.tsv"));
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--protocol", "fs9721",
                    "--every-frame", "--output", file});
    QVERIFY2(recorder.waitForNote(QStringLiteral("recording ")), qPrintable(recorder.errors()));
    meter.start(PlayScript().repeat(frame, 12, 100ms).source());
    QVERIFY(meter.waitUntilFinished(20s));
    QTest::qWait(300); // the last frame read, had it been taken
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, written.readAll());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(out.rows.size(), std::size_t(0));
}

// --protocol auto listens first, says what it heard, then records in that family.
void TestOrvexRecord::autoFindsTheFamilyFirst()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.234, 3, {A::Volt, A::DC});
    meter.start(cyclingSource({volts}));
    const QString path = QString::fromStdString(meter.portPath());
    Recorder recorder;
    recorder.start({"--port", path, "--protocol", "auto", "--every-frame", "--duration", "4"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY2(recorder.errors().contains(QStringLiteral("heard fs9721 on %1, 2400 8N1").arg(path)),
             qPrintable(recorder.errors()));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, recorder.output());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QVERIFY2(out.rows.size() >= 3, qPrintable(QStringLiteral("%1 rows").arg(out.rows.size())));
    QString why;
    QVERIFY2(rowShows(out.rows[0], 0, readingOf(volts), &why), qPrintable(why));
}

// A family of two speeds heard at the one that is not its default: recorded at
// the speed heard.
void TestOrvexRecord::autoRecordsAtTheSpeedHeard()
{
    const SimulatedShow volts = show(1.234, 3, Mode::DcVolt);
    const std::vector<std::uint8_t> packet = encodeEs519xxDoubledPacket(volts);
    MeterSimulator meter(Protocol::Es519xx, 2400);
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(PlayScript().repeat(packet, 40, 300ms).source());
    const QString path = QString::fromStdString(meter.portPath());
    Recorder recorder;
    recorder.start({"--port", path, "--protocol", "auto", "--every-frame", "--duration", "5"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY2(recorder.errors().contains(QStringLiteral("heard es519xx on %1, 2400 7O1").arg(path)),
             qPrintable(recorder.errors()));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, recorder.output());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QVERIFY2(out.rows.size() >= 3, qPrintable(QStringLiteral("%1 rows").arg(out.rows.size())));
    for (const WrittenRow& row : out.rows) {
        QCOMPARE(row.number.toDouble(), volts.value);
        QCOMPARE(row.unit, unitText(Mode::DcVolt));
    }
}

void TestOrvexRecord::autoOnASilentPort()
{
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(silent.open(error));
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(silent.portPath()), "--protocol", "auto"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY(recorder.output().isEmpty());
    QVERIFY2(recorder.errors().contains(QStringLiteral("no protocol family heard")),
             qPrintable(recorder.errors()));
    QVERIFY2(recorder.errors().contains(QStringLiteral("RS-232")), qPrintable(recorder.errors()));
}

void TestOrvexRecord::listProtocolsNamesEachFamily()
{
    Recorder recorder;
    recorder.start({"--list-protocols"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(recorder.output()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), ProtocolCount);
    qsizetype i = 0;
    for (const ProtocolFamily* family : protocolFamilies()) {
        const QStringList fields = lines[i++].split(u'\t');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], protocolName(family->id));
        QVERIFY2(fields[1].endsWith(lineShapeText(family->line).section(u' ', 1)),
                 qPrintable(fields[1]));
        QCOMPARE(fields[2],
                 family->hostSends ? QStringLiteral("polled") : QStringLiteral("streams"));
    }
}

void TestOrvexRecord::unknownProtocolIsAMistake()
{
    Recorder recorder;
    recorder.start({"--protocol", "fs9999", "--port", "/dev/null"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 2);
    QVERIFY2(recorder.errors().startsWith(
                 QStringLiteral("orvex-record: option '--protocol' needs auto or a family's name")),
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
             streamingPath + QStringLiteral(": fs9721, 2400 8N1\t1.234 V\tDCV V\n"));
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

// A terminal program has the line open, unlocked, at 9600 baud: --find names it
// and takes nothing from it, neither its settings nor a byte of its data.
void TestOrvexRecord::findLeavesALineInUseAlone()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    QProcess holder;
    holder.start(QStringLiteral(LINE_HOLDER), {QString::fromStdString(meter.portPath()), "4"});
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine(), QByteArray("ready\n"));

    // Forty frames, played while --find runs.
    const ReadingFrame volts = frameFor(1.234, 3, {A::Volt, A::DC});
    auto left = std::make_shared<int>(40);
    meter.start([volts, left]() -> std::optional<MeterSimulator::Step> {
        if ((*left)-- <= 0)
            return std::nullopt;
        return MeterSimulator::Step{{volts.begin(), volts.end()}, 5ms};
    });
    Recorder recorder;
    recorder.start({"--find", QString::fromStdString(meter.portPath())});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 1);
    const QString inUse = QStringLiteral("in use by line_holder (pid %1)").arg(holder.processId());
    QVERIFY2(recorder.errors().contains(inUse), qPrintable(recorder.errors()));

    QVERIFY(meter.waitUntilFinished(10s));
    QVERIFY(holder.waitForFinished(10000));
    const QList<QByteArray> report = holder.readAll().trimmed().split(' ');
    QCOMPARE(report.size(), 2);
    QCOMPARE(report[0].toLong(), 40L * long(volts.size())); // every byte reached it
    QCOMPARE(report[1], QByteArray("1"));                   // still at 9600 baud
}

// Stopped while it listens, --find gives the line back as it found it.
void TestOrvexRecord::stopSignalMidListenGivesTheLineBack_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT, as Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM, as a service stop") << int(SIGTERM);
}

void TestOrvexRecord::stopSignalMidListenGivesTheLineBack()
{
    QFETCH(int, signalNumber);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const auto closeBoth = qScopeGuard([&] {
        ::close(master);
        ::close(slave);
    });
    // As a program at 9600 baud, reading lines, would leave it.
    termios before{};
    QCOMPARE(::tcgetattr(slave, &before), 0);
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    before.c_cc[VMIN] = 1;
    QCOMPARE(::tcsetattr(slave, TCSANOW, &before), 0);
    QCOMPARE(::tcgetattr(slave, &before), 0);

    Recorder recorder;
    recorder.start({"--find", QString::fromLocal8Bit(name)});
    // Mid-listen: the line is at the meter's 2400 baud.
    QElapsedTimer clock;
    clock.start();
    termios now{};
    while (clock.elapsed() < 10000 &&
           (::tcgetattr(slave, &now) != 0 || ::cfgetispeed(&now) != B2400))
        QTest::qWait(10);
    QCOMPARE(::cfgetispeed(&now), speed_t(B2400));
    recorder.signal(signalNumber);
    QVERIFY(recorder.finish(5000));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY2(recorder.errors().contains(QStringLiteral("stopped")), qPrintable(recorder.errors()));
    QCOMPARE(::tcgetattr(slave, &now), 0);
    QVERIFY(sameLine(now, before));
}

// A FIFO nobody reads: the recorder says so and ends, rather than hang in open()
// with the stop signals held for the event loop it never reaches.
void TestOrvexRecord::fifoWithoutAReaderEndsAtOnce()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steadySource(frameFor(1.5, 3, {A::Volt, A::DC})));
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("rows"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--output", fifo});
    QVERIFY(recorder.process.waitForStarted(5000));
    // It ends by itself; one that waits for a reader must at least obey SIGTERM.
    if (!recorder.finish(10000)) {
        recorder.signal(SIGTERM);
        QVERIFY2(recorder.finish(1000), "still running a second after SIGTERM");
    }
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY2(recorder.errors().contains(QStringLiteral("no process is reading this FIFO")),
             qPrintable(recorder.errors()));
}

// Linux file names are bytes: a port reached through a link named with a byte
// that is no UTF-8, and an output named so, are opened as given and shown escaped.
void TestOrvexRecord::namesThatAreNotUtf8()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.5, 3, {A::Volt, A::DC});
    meter.start(steadySource(volts));
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray link = folder + "/meter\xff";
    const QByteArray output = folder + "/out\xff.tsv";
    QCOMPARE(::symlink(meter.portPath().c_str(), link.constData()), 0);
    // QTemporaryDir cannot name these to remove them.
    const auto removeBoth = qScopeGuard([&] {
        ::unlink(link.constData());
        ::unlink(output.constData());
    });

    // Through the shell: QProcess would pass its QString arguments as UTF-8.
    QProcess recorder;
    recorder.setProgram(QStringLiteral("/bin/sh"));
    recorder.setArguments({QStringLiteral("-c"),
                           QStringLiteral("exec \"$0\" --port \"$(printf '%1/meter\\377')\" "
                                          "--output \"$(printf '%1/out\\377.tsv')\" --duration 1.5")
                               .arg(dir.path()),
                           QStringLiteral(ORVEX_RECORD_EXE)});
    recorder.start();
    QVERIFY(recorder.waitForFinished(20000));
    const QString errors = QString::fromUtf8(recorder.readAllStandardError());
    QCOMPARE(recorder.exitCode(), 0);
    QVERIFY2(errors.contains(QStringLiteral("meter\\xFF")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("out\\xFF.tsv")), qPrintable(errors));

    // The file has exactly the name given, and the rows.
    const int fd = ::open(output.constData(), O_RDONLY);
    QVERIFY2(fd >= 0, "no file of the name given");
    QByteArray bytes(4096, '\0');
    const ssize_t n = ::read(fd, bytes.data(), std::size_t(bytes.size()));
    ::close(fd);
    QVERIFY(n > 0);
    bytes.resize(n);
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, bytes);
    QVERIFY(out.rows.size() >= 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out\uFFFD.tsv")))); // no mangled twin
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
