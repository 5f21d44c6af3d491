// orvex-record with meters behind USB HID serial cables: the recorder runs with
// the test library fake_hidraw preloaded, which plays the cables' hidraw nodes
// and their sysfs entries from a test folder; the cables and their meters are
// simulated in this process.

#include "record_rig.h"

#include "fake_hidraw_tree.h"
#include "hid_cable_rows.h"
#include "link/encoders/simulated_show.h"
#include "link/hid_cable_simulator.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The tests pair this id with the Ch9325 bridge and the next one with the Cp2110. The expected
// recorder texts below spell both ids out as literals such as 1a86:e008, so a change here has to
// be made there too.
constexpr UsbId EightByte{0x1a86, 0xe008};
constexpr UsbId SixtyFourByte{0x10c4, 0xea80};

// A source that never runs dry: each call hands out the same frame again with 100 ms beside it.
// The frame is captured by value, so the source can outlive the caller's vector.
MeterSimulator::StepSource endless(std::vector<std::uint8_t> frame)
{
    return [frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{frame, 100ms};
    };
}

// Three decimals are fixed because the tests compare rows as text: 2.5 has to come back as "2.500"
// and 4.75 as "4.750".
SimulatedShow volts(double value)
{
    SimulatedShow show;
    show.value = value;
    show.decimals = 3;
    show.mode = Mode::DcVolt;
    return show;
}

// The folder the recorder's hidraw nodes live in, and the cables plugged into it.
class CableFolder {
public:
    // Lays out the node and its entries first, then starts a simulator on that node's path. The
    // returned reference survives later calls, since the vector holds pointers and only those move
    // when it grows. Failures end in qFatal because QVERIFY's bare return does not compile in a
    // function with a result. Leaving the serial empty matters: the recorder then knows the cable
    // by its USB port.
    HidCableSimulator& plug(const QString& node, HidBridge bridge, UsbId id, Protocol protocol,
                            MeterSimulator::StepSource source, const QString& usbPath,
                            const QString& serial = {})
    {
        if (!fake_hidraw_tree::addCable(dir.path(), node, id, serial, usbPath))
            qFatal("cannot lay out %s", qPrintable(node));
        cables.push_back(std::make_unique<HidCableSimulator>(bridge, id, protocol));
        std::error_code error;
        if (!cables.back()->plugIn((dir.path() + "/dev/" + node).toStdString(), std::move(source),
                                   error))
            qFatal("cannot plug in %s: %s", qPrintable(node), error.message().c_str());
        return *cables.back();
    }

    // The recorder's environment: the library preloaded, pointed at this folder.
    QProcessEnvironment environment() const
    {
        // A process environment set on QProcess replaces the inherited one, so this starts from
        // the system's and adds to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKE_HIDRAW_LIBRARY));
        environment.insert(QStringLiteral("ORVEX_FAKE_HIDRAW_DIR"), dir.path());
        environment.insert(QStringLiteral("ORVEX_FAKE_HIDRAW_LOG"), logPath());
        // A sanitized recorder would refuse a library loaded before its runtime.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept and joined by a colon: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0", while an empty value gets no leading colon.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        return environment;
    }

    QString logPath() const { return dir.filePath(QStringLiteral("features.log")); }

    // Declared before the cables so that it is destroyed after them: the simulators go while the
    // folder with their nodes still exists.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<HidCableSimulator>> cables;
};

} // namespace

// Each test builds its own folder, runs the real recorder as a child process and judges it by exit
// code, output, notes and written rows. The folder is declared before the recorder, so it outlives
// the child even when a failed check returns early.
class TestRecordHidCable : public QObject {
    Q_OBJECT

private slots:
    void listPortsShowsCables();
    // Qt Test calls the slot with the _data suffix first, then runs the test of the same name once
    // for each row it added.
    void everyFamilyRecorded_data();
    void everyFamilyRecorded();
    void polledMeterThroughSixtyFourByteBridge();
    void unplugAndReplugOnAnotherNode();
    void findHearsTheCable();
    void protocolAutoRecords();
    void fakeMeterCableUnpluggedAndBack();
};

void TestRecordHidCable::listPortsShowsCables()
{
    CableFolder folder;
    // No frames are supplied, as listing needs no reading. This cable has no serial and is
    // expected as hid:usb-1-2, by its port; the next has serial B7 and is expected as
    // hid:10c4:ea80:B7.
    folder.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx, {}, "1-2");
    folder.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Fs9721, {}, "1-3", "B7");
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--list-ports"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(recorder.output()).split('\n');
    // Matches a whole line, tabs included, so other ports in the list do no harm but a partial
    // match fails.
    QVERIFY2(lines.contains("hidraw3\t/dev/hidraw3\thid:usb-1-2\tHID serial cable 1a86:e008 at usb "
                            "1-2\tyes"),
             qPrintable(lines.join('\n') + recorder.errors()));
    QVERIFY2(lines.contains("hidraw4\t/dev/hidraw4\thid:10c4:ea80:B7\tHID serial cable 10c4:ea80 "
                            "at usb 1-3\tyes"),
             qPrintable(lines.join('\n')));
}

void TestRecordHidCable::everyFamilyRecorded_data()
{
    // The rows must fill the columns "bridge" and "protocol", which the test fetches by name.
    addStreamingFamilyBridgeRows();
}

// The recorder reads each family through either bridge to the rows the same
// frames give over a serial line.
void TestRecordHidCable::everyFamilyRecorded()
{
    QFETCH(HidBridge, bridge);
    QFETCH(Protocol, protocol);
    CableFolder folder;
    const UsbId id = bridge == HidBridge::Ch9325 ? EightByte : SixtyFourByte;
    folder.plug("hidraw3", bridge, id, protocol, endless(encodeFamilyFrame(protocol, volts(1.234))),
                "1-2");
    const QString file = folder.dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--port", "hidraw3", "--protocol", protocolName(protocol), "--every-frame",
                    "--output", file});
    // Rows must be in the file before the interrupt, or the recorder could stop with nothing
    // written.
    QVERIFY2(waitForFileRows(file, 3), qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, written.readAll());
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    // More rows may arrive between the wait and the stop, so the count is a lower bound.
    QVERIFY(out.rows.size() >= 3);
    for (const WrittenRow& row : out.rows) {
        QCOMPARE(row.number, QStringLiteral("1.234"));
        QCOMPARE(row.unit, QStringLiteral("V"));
    }
}

void TestRecordHidCable::polledMeterThroughSixtyFourByteBridge()
{
    CableFolder folder;
    folder.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Ascii14Polled,
                endless(encodeFamilyFrame(Protocol::Ascii14Polled, volts(2.5))), "1-3", "P1");
    const QString file = folder.dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    // The port is named by id and serial alone, so the recorder has to find hidraw4 itself.
    recorder.start({"--port", "hid:10c4:ea80:P1", "--protocol", "ascii14-polled", "--every-frame",
                    "--output", file});
    QVERIFY2(waitForFileRows(file, 3), qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, written.readAll());
    QVERIFY(out.rows.size() >= 3);
    QCOMPARE(out.rows.front().number, QStringLiteral("2.500"));
    // The line was set whole: 1200 7N2.
    QFile log(folder.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The speed is the four bytes after 50, high byte first: 00 00 04 b0 is 4 * 256 + 176 = 1200.
    QVERIFY2(log.readAll().contains("hidraw4 50 00 00 04 b0 00 00 02 01"), "no 1200 7N2");
}

// Unplugged, the loss is said; plugged in again, on another node as the kernel
// may give it, the same cable is found by its USB port and the rows go on.
void TestRecordHidCable::unplugAndReplugOnAnotherNode()
{
    CableFolder folder;
    // The two readings differ so that rows from after the replug, "4.750", can be told from the
    // earlier "1.500".
    const auto before = encodeFamilyFrame(Protocol::Es519xx, volts(1.5));
    const auto after = encodeFamilyFrame(Protocol::Es519xx, volts(4.75));
    HidCableSimulator& first = folder.plug("hidraw3", HidBridge::Ch9325, EightByte,
                                           Protocol::Es519xx, endless(before), "1-2");
    const QString file = folder.dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start(
        {"--port", "/dev/hidraw3", "--protocol", "es519xx", "--every-frame", "--output", file});
    QVERIFY2(waitForFileRows(file, 2), qPrintable(recorder.errors()));

    first.unplug();
    fake_hidraw_tree::removeCable(folder.dir.path(), "hidraw3");
    // The new cable goes in only once the loss has been noted, so that loss and return are seen as
    // two events.
    QVERIFY2(recorder.waitForNote(QStringLiteral("line lost: the cable was unplugged")),
             qPrintable(recorder.errors()));

    // The USB path 1-2 is what ties this cable to the lost one; there is no serial, and the node
    // differs from the one on the command line.
    folder.plug("hidraw8", HidBridge::Ch9325, EightByte, Protocol::Es519xx, endless(after), "1-2");
    QVERIFY2(recorder.waitForNote(QStringLiteral("line restored")), qPrintable(recorder.errors()));
    // Reads the whole file afresh on each call and counts only the second cable's rows. A file
    // that cannot be opened counts as none.
    auto resumedRows = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const WrittenOutput out = parseOutput(RecordFormat::Tsv, f.readAll());
        // The cast is needed: count_if gives a wider type, and the lambda's two returns must agree
        // on int.
        return int(std::count_if(out.rows.begin(), out.rows.end(),
                                 [](const WrittenRow& row) { return row.number == "4.750"; }));
    };
    QElapsedTimer clock;
    clock.start();
    // The loop ends on two rows or after 20 seconds; the check after it decides which it was.
    while (resumedRows() < 2 && clock.elapsed() < 20000)
        QTest::qWait(100);
    QVERIFY2(resumedRows() >= 2, qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
}

// Two cables at once, of either bridge, listened on together without a byte
// written to either.
void TestRecordHidCable::findHearsTheCable()
{
    CableFolder folder;
    folder.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx,
                endless(encodeFamilyFrame(Protocol::Es519xx, volts(1.234))), "1-2");
    folder.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Fs9721,
                endless(encodeFamilyFrame(Protocol::Fs9721, volts(2.5))), "1-3");
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--find", "hidraw3", "/dev/hidraw4"});
    // No interrupt is sent here: the search has to end by itself within a minute.
    QVERIFY(recorder.finish(60000));
    QCOMPARE(recorder.process.exitCode(), 0);
    const QStringList found = QString::fromUtf8(recorder.output()).split('\n', Qt::SkipEmptyParts);
    // Empty parts are skipped, or the final newline would add a third entry.
    QCOMPARE(found.size(), 2);
    // Each result begins with the port as it was typed, short name or full path, in the order
    // given.
    QVERIFY2(found[0].startsWith(
                 QStringLiteral("hidraw3: es519xx, 19200 7O1 via HID cable 1a86:e008\t1.234 V")),
             qPrintable(found[0]));
    QVERIFY2(found[1].startsWith(
                 QStringLiteral("/dev/hidraw4: fs9721, 2400 8N1 via HID cable 10c4:ea80\t2.500 V")),
             qPrintable(found[1]));
}

void TestRecordHidCable::protocolAutoRecords()
{
    CableFolder folder;
    folder.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx,
                endless(encodeFamilyFrame(Protocol::Es519xx, volts(1.234))), "1-2");
    const QString file = folder.dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--port", "hidraw3", "--protocol", "auto", "--every-frame", "--output", file});
    // The wait is up to 40 seconds, since the protocol must be recognised before the first row can
    // be written.
    QVERIFY2(waitForFileRows(file, 2, RecordFormat::Tsv, 40000), qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    // The command line said only "auto", so the name can only come from what the recorder heard.
    QVERIFY2(recorder.errors().contains(QStringLiteral("es519xx")), qPrintable(recorder.errors()));
}

// fake_meter --cable in a process of its own, as a user tries it: found by
// --protocol auto, pulled out (SIGUSR1) and plugged in again (SIGUSR2).
void TestRecordHidCable::fakeMeterCableUnpluggedAndBack()
{
    CableFolder folder;
    // Only the node and its entries are laid out; plug() is not used, because the cable is played
    // by the other process.
    QVERIFY(fake_hidraw_tree::addCable(folder.dir.path(), "hidraw3", EightByte, {}, "1-2"));
    QProcess meter;
    meter.start(QStringLiteral(FAKE_METER_EXE),
                {"--protocol", "es519xx", "--cable", "ch9325", "--hidraw",
                 folder.dir.path() + "/dev/hidraw3", "--seconds", "120"});
    // The meter prints its node's path once started, and the recorder is launched only after that
    // line has been read.
    QVERIFY(meter.waitForReadyRead(10000));
    QCOMPARE(meter.readLine().trimmed(), (folder.dir.path() + "/dev/hidraw3").toLocal8Bit());

    const QString file = folder.dir.filePath(QStringLiteral("run.tsv"));
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--port", "hidraw3", "--protocol", "auto", "--every-frame", "--output", file});
    QVERIFY2(recorder.waitForNote(
                 QStringLiteral("heard es519xx on hidraw3, 19200 7O1 via HID cable 1a86:e008")),
             qPrintable(recorder.errors()));
    QVERIFY2(waitForFileRows(file, 2), qPrintable(recorder.errors()));
    ::kill(pid_t(meter.processId()), SIGUSR1);
    // The second signal waits for this note. Unlike the replug test, the node's entries stay in
    // place and the cable returns on the same node.
    QVERIFY2(recorder.waitForNote(QStringLiteral("line lost: the cable was unplugged")),
             qPrintable(recorder.errors()));
    ::kill(pid_t(meter.processId()), SIGUSR2);
    QVERIFY2(recorder.waitForNote(QStringLiteral("line restored")), qPrintable(recorder.errors()));
    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    // The meter does not depend on the recorder and would run on, so it is told to end and waited
    // for.
    meter.terminate();
    QVERIFY(meter.waitForFinished(10000));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestRecordHidCable)
#include "tst_record_hid_cable.moc"
