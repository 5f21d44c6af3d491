// orvex-record with meters behind USB HID serial cables: the recorder runs with
// the test library fake_hidraw preloaded, which plays the cables' hidraw nodes
// and their sysfs entries from a test folder; the cables and their meters are
// simulated in this process.

#include "record_rig.h"

#include "fake_hidraw_tree.h"
#include "link/encoders/simulated_show.h"
#include "link/hid_cable_simulator.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

constexpr UsbId EightByte{0x1a86, 0xe008};
constexpr UsbId SixtyFourByte{0x10c4, 0xea80};

MeterSimulator::StepSource endless(std::vector<std::uint8_t> frame)
{
    return [frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{frame, 100ms};
    };
}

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKE_HIDRAW_LIBRARY));
        environment.insert(QStringLiteral("ORVEX_FAKE_HIDRAW_DIR"), dir.path());
        environment.insert(QStringLiteral("ORVEX_FAKE_HIDRAW_LOG"), logPath());
        // A sanitized recorder would refuse a library loaded before its runtime.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        return environment;
    }

    QString logPath() const { return dir.filePath(QStringLiteral("features.log")); }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<HidCableSimulator>> cables;
};

} // namespace

class TestRecordHidCable : public QObject {
    Q_OBJECT

private slots:
    void listPortsShowsCables();
};

void TestRecordHidCable::listPortsShowsCables()
{
    CableFolder folder;
    folder.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx, {}, "1-2");
    folder.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Fs9721, {}, "1-3", "B7");
    Recorder recorder;
    recorder.process.setProcessEnvironment(folder.environment());
    recorder.start({"--list-ports"});
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(recorder.output()).split('\n');
    QVERIFY2(lines.contains("hidraw3\t/dev/hidraw3\thid:usb-1-2\tHID serial cable 1a86:e008 at usb "
                            "1-2\tyes"),
             qPrintable(lines.join('\n') + recorder.errors()));
    QVERIFY2(lines.contains("hidraw4\t/dev/hidraw4\thid:10c4:ea80:B7\tHID serial cable 10c4:ea80 "
                            "at usb 1-3\tyes"),
             qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestRecordHidCable)
#include "tst_record_hid_cable.moc"
