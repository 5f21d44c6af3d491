// A meter behind a HID serial cable, read through the transport as the program
// reads a real cable: the test library fake_hidraw (preloaded by ctest) plays
// the hidraw nodes, a HidCableSimulator the cable and the meter behind it. Every
// family through each bridge, the line's feature reports, bit 7 of 7-bit lines,
// a polled meter asked, a wrong speed, an unplug and the same cable taken back on
// another node, two cables at once, and the cables the transport refuses.

#include "link/encoders/simulated_show.h"
#include "link/hid_cable_simulator.h"
#include "link/hid_cable_transport.h"

#include "fake_hidraw_tree.h"
#include "hid_cable_rows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr UsbId EightByte{0x1a86, 0xe008};
constexpr UsbId SixtyFourByte{0x10c4, 0xea80};
constexpr UsbId Keyboard{0x046d, 0xc31c};
// An upper bound for waits, not a pause: readUntil returns as soon as its condition holds, so this
// time passes in full only when the expected bytes or the loss of the line never come.
constexpr auto Generous = 10s;

// Any bridge other than Ch9325 gets the 64-byte id, so a bridge added to HidBridge needs its own
// case here.
UsbId idOf(HidBridge bridge)
{
    return bridge == HidBridge::Ch9325 ? EightByte : SixtyFourByte;
}

// One show, the frame every family sends for it.
SimulatedShow show()
{
    SimulatedShow s;
    s.value = 1.234;
    s.decimals = 3;
    s.mode = Mode::DcVolt;
    return s;
}

// The frame is captured by value, so the source stays usable after the caller's argument is gone.
// It never returns nullopt, so the meter does not run out of steps however long a test reads.
MeterSimulator::StepSource endless(Bytes frame)
{
    return [frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{frame, 100ms};
    };
}

// The readings in a byte stream, found as the frame reader finds them.
std::vector<MeterReading> readingsIn(const ProtocolFamily& family, const Bytes& bytes)
{
    // With two stray bytes that the scan rejects and then a 5-byte frame, `at` goes 0, 1, 2 and
    // then 7. A frame cut off at the end gives NeedMore and is left uncounted. A whole frame that
    // read() turns down is stepped over by its full size and adds no reading.
    std::vector<MeterReading> readings;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const std::uint8_t> rest(bytes.data() + at, bytes.size() - at);
        const ScanResult scan = family.scan(rest);
        if (scan.scan == FrameScan::NeedMore)
            break;
        if (scan.scan == FrameScan::NoFrameHere) {
            ++at;
            continue;
        }
        if (const std::optional<MeterReading> reading = family.read(rest.first(scan.size)))
            readings.push_back(*reading);
        at += scan.size;
    }
    return readings;
}

// Exact comparison of the values works because the tests pass readings that the same family
// decoded from the same frame on both sides. Other fields of a reading are not compared.
bool sameReading(const MeterReading& a, const MeterReading& b)
{
    return a.value == b.value && a.decimals == b.decimals && a.mode == b.mode;
}

// A folder of hidraw nodes, named to the preloaded library for this test.
class Rig {
public:
    // The environment belongs to the whole process, so only one Rig may exist at a time. It must
    // be built before a transport is opened, and declared before it too, so that the transport is
    // destroyed while the variables still name this folder.
    Rig()
    {
        qputenv("ORVEX_FAKE_HIDRAW_DIR", dir.path().toLocal8Bit());
        qputenv("ORVEX_FAKE_HIDRAW_LOG", logPath().toLocal8Bit());
    }
    ~Rig()
    {
        // Members are destroyed only after this body, so without the explicit clear the simulators
        // would outlive the variables unset below.
        cables.clear();
        qunsetenv("ORVEX_FAKE_HIDRAW_DIR");
        qunsetenv("ORVEX_FAKE_HIDRAW_LOG");
    }

    // Lays out the node's folder entry first, then plugs a simulator in at the node's socket. The
    // returned reference stays valid when more cables are plugged in, because the vector holds
    // pointers and growing it does not move the simulators. A failure ends the program through
    // qFatal, since QVERIFY cannot be used in a function that returns a value. Tests that read no
    // bytes pass an empty source.
    HidCableSimulator& plug(const QString& node, HidBridge bridge, UsbId id, Protocol protocol,
                            MeterSimulator::StepSource source, const QString& usbPath = "1-2",
                            const QString& serial = {})
    {
        if (!fake_hidraw_tree::addCable(dir.path(), node, id, serial, usbPath))
            qFatal("cannot lay out %s", qPrintable(node));
        cables.push_back(std::make_unique<HidCableSimulator>(bridge, id, protocol));
        std::error_code error;
        if (!cables.back()->plugIn(socketOf(node), std::move(source), error))
            qFatal("cannot plug in %s: %s", qPrintable(node), error.message().c_str());
        return *cables.back();
    }

    std::string socketOf(const QString& node) const
    {
        // The node's place under the temporary folder mirrors the real path: hidraw3 becomes
        // dev/hidraw3 below it.
        return (dir.path() + "/dev/" + node).toStdString();
    }
    std::string classDir() const { return fake_hidraw_tree::classDir(dir.path()).toStdString(); }
    QString logPath() const { return dir.filePath(QStringLiteral("features.log")); }
    // The feature reports logged so far, one string for each: the node, then the bytes in hex. A
    // log that does not exist gives an empty list, so "nothing was set" needs no special case in
    // refused().
    QStringList logged() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Declared before `cables` so that it is destroyed after them: the folder holding the sockets
    // must outlast the simulators.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<HidCableSimulator>> cables;
};

MeterTransport::Manner mannerFor(const LineSettings& line, bool writable = false)
{
    MeterTransport::Manner manner;
    manner.line = line;
    manner.writable = writable;
    return manner;
}

// Reads until `enough` says so of what has come, the line is lost, or Generous
// passes. Asks with `request` every `askEvery` when one is given.
Bytes readUntil(MeterTransport& transport, const std::function<bool(const Bytes&)>& enough,
                const Bytes& request = {}, std::chrono::milliseconds askEvery = 0ms,
                bool* lost = nullptr)
{
    // Everything read is gathered here and `enough` judges the whole of it each turn, so a frame
    // split over two reads still counts once its second half arrives.
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + Generous;
    auto nextAsk = std::chrono::steady_clock::now();
    while (!enough(got) && std::chrono::steady_clock::now() < end) {
        // The first request goes out at once. Later ones follow a fixed schedule, not the time of
        // the last write: with 200 ms between them they fall due at 0, 200 and 400, and a turn
        // that comes late is made up for on the next turns.
        if (!request.empty() && std::chrono::steady_clock::now() >= nextAsk) {
            transport.write(request);
            nextAsk += askEvery;
        }
        // Waits at most 50 ms, so the deadline and the next request are looked at even on a silent
        // line. The result of poll is not needed: read is called either way, and the loop counts
        // on it returning 0 when nothing has come.
        pollfd fd{transport.fd(), POLLIN, 0};
        ::poll(&fd, 1, 50);
        std::uint8_t buffer[256];
        const long n = transport.read(buffer, sizeof buffer);
        // A negative count means the line is lost. What came before is still returned, and `lost`
        // is only ever set to true here, so the caller must start it at false.
        if (n < 0) {
            if (lost)
                *lost = true;
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// Makes the condition for readUntil. The family is held by reference and must outlive the returned
// function; the count is copied.
auto readings(const ProtocolFamily& family, std::size_t count)
{
    return
        [&family, count](const Bytes& bytes) { return readingsIn(family, bytes).size() >= count; };
}

} // namespace

class TestHidCableTransport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lineReports_data();
    void lineReports();
    void everyFamily_data();
    void everyFamily();
    void polledMeterAnswers();
    void listeningNeverWrites();
    void wrongSpeedIsGarbage();
    void unplugAndReplug();
    void twoCablesAtOnce();
    void refused_data();
    void refused();
    void texts();
};

// Without the library every open would reach the machine's real hidraw nodes.
void TestHidCableTransport::initTestCase()
{
    // Only the text of the variable is checked. A failure in initTestCase keeps Qt Test from
    // running the other test functions, so none of them gets as far as opening a node.
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("fake_hidraw")))
        QFAIL("run under ctest, with the test library fake_hidraw preloaded");
}

void TestHidCableTransport::lineReports_data()
{
    QTest::addColumn<HidBridge>("bridge");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("logged");

    // The speed goes low byte first on this bridge: 2400 is 0x0960, sent as 60 09, and 19200 is
    // 0x4b00, sent as 00 4b.
    QTest::newRow("8-byte at 2400")
        << HidBridge::Ch9325 << 2400 << QStringList{"hidraw3 00 60 09 00 00 03"};
    QTest::newRow("8-byte at 19200")
        << HidBridge::Ch9325 << 19200 << QStringList{"hidraw3 00 00 4b 00 00 03"};
    // Here the speed takes four bytes, high byte first: 9600 is 0x2580, sent as 00 00 25 80. The
    // order of the three reports is checked as well.
    QTest::newRow("64-byte at 9600")
        << HidBridge::Cp2110 << 9600
        << QStringList{"hidraw3 41 01", "hidraw3 50 00 00 25 80 00 00 03 00", "hidraw3 43 03"};
}

void TestHidCableTransport::lineReports()
{
    QFETCH(HidBridge, bridge);
    QFETCH(int, baud);
    QFETCH(QStringList, logged);
    Rig rig;
    HidCableSimulator& cable = rig.plug("hidraw3", bridge, idOf(bridge), Protocol::Fs9721, {});
    HidCableTransport transport("hidraw3", rig.classDir());
    LineSettings line;
    line.baud = baud;
    std::error_code error;
    QVERIFY2(transport.open(mannerFor(line), error), error.message().c_str());
    // The literal bytes check the encoding independently. The next comparison takes its expected
    // value from lineFeatureReports, so an error in that function could pass there but not here.
    QCOMPARE(rig.logged(), logged);
    QCOMPARE(cable.featureReports(), lineFeatureReports(bridge, line));
    QCOMPARE(cable.cableBaud(), baud);
}

void TestHidCableTransport::everyFamily_data()
{
    addStreamingFamilyBridgeRows();
}

// The readings are those of the frames the meter sent, as over a serial line;
// a 7-bit family's bytes come with bit 7 cleared, through either bridge.
void TestHidCableTransport::everyFamily()
{
    QFETCH(HidBridge, bridge);
    QFETCH(Protocol, protocol);
    const ProtocolFamily& family = protocolFamily(protocol);
    const Bytes frame = encodeFamilyFrame(protocol, show());
    // Guards the checks below: with an empty frame or no reading in it there would be nothing to
    // compare, and sent.front() would be undefined.
    QVERIFY(!frame.empty());
    const std::vector<MeterReading> sent = readingsIn(family, frame);
    QVERIFY(!sent.empty());

    Rig rig;
    rig.plug("hidraw3", bridge, idOf(bridge), protocol, endless(frame));
    HidCableTransport transport("/dev/hidraw3", rig.classDir());
    std::error_code error;
    QVERIFY2(transport.open(mannerFor(family.line), error), error.message().c_str());
    const Bytes got = readUntil(transport, readings(family, 3));
    const std::vector<MeterReading> heard = readingsIn(family, got);
    // The byte count in the message tells a silent line (0 bytes) from one whose bytes form too
    // few frames.
    QVERIFY2(heard.size() >= 3, qPrintable(QString::number(got.size()) + " bytes"));
    for (const MeterReading& reading : heard)
        QVERIFY(sameReading(reading, sent.front()));
    if (family.line.dataBits == 7) {
        // The frame must hold a byte with bit 7 set, or the next check would prove nothing. A byte
        // 0xb1, for example, has to arrive as 0x31.
        QVERIFY(std::any_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b & 0x80; }));
        QVERIFY(std::none_of(got.begin(), got.end(), [](std::uint8_t b) { return b & 0x80; }));
    } else {
        // With 8 data bits the frame must come through unchanged. It is searched for, so it may
        // start anywhere in what was read.
        QVERIFY(std::search(got.begin(), got.end(), frame.begin(), frame.end()) != got.end());
    }
}

void TestHidCableTransport::polledMeterAnswers()
{
    const ProtocolFamily& family = protocolFamily(Protocol::Ascii14Polled);
    const Bytes answer = encodeFamilyFrame(Protocol::Ascii14Polled, show());
    Rig rig;
    rig.plug("hidraw3", HidBridge::Cp2110, SixtyFourByte, Protocol::Ascii14Polled, endless(answer));
    HidCableTransport transport("hidraw3", rig.classDir());
    std::error_code error;
    // The line has to be opened writable here, as readUntil sends the family's request through the
    // same transport.
    QVERIFY(transport.open(mannerFor(family.line, /*writable=*/true), error));
    const Bytes request(family.request.begin(), family.request.end());
    const Bytes got = readUntil(transport, readings(family, 3), request, family.pollEvery);
    const std::vector<MeterReading> heard = readingsIn(family, got);
    QVERIFY(heard.size() >= 3);
    QVERIFY(sameReading(heard.front(), readingsIn(family, answer).front()));
}

void TestHidCableTransport::listeningNeverWrites()
{
    const ProtocolFamily& family = protocolFamily(Protocol::Ascii14Polled);
    Rig rig;
    rig.plug("hidraw3", HidBridge::Cp2110, SixtyFourByte, Protocol::Ascii14Polled,
             endless(encodeFamilyFrame(Protocol::Ascii14Polled, show())));
    HidCableTransport transport("hidraw3", rig.classDir());
    // Writable on purpose: the refused write then shows that listenOnly wins over `writable`, and
    // the successful open rules out a closed line as the cause.
    MeterTransport::Manner manner = mannerFor(family.line, /*writable=*/true);
    manner.listenOnly = true;
    std::error_code error;
    QVERIFY(transport.open(manner, error));
    const Bytes request(family.request.begin(), family.request.end());
    QVERIFY(!transport.write(request));
}

// A cable set to 2400 under a meter sending at 19200 hands over bytes of no frame.
void TestHidCableTransport::wrongSpeedIsGarbage()
{
    const ProtocolFamily& family = protocolFamily(Protocol::Es519xx);
    Rig rig;
    rig.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx,
             endless(encodeFamilyFrame(Protocol::Es519xx, show())));
    HidCableTransport transport("hidraw3", rig.classDir());
    // Only the speed differs from the family's own line, so no other setting can account for the
    // missing frames.
    LineSettings slow = family.line;
    slow.baud = 2400;
    std::error_code error;
    QVERIFY(transport.open(mannerFor(slow), error));
    const Bytes got = readUntil(transport, [](const Bytes& b) { return b.size() >= 200; });
    // Without this check a silent cable would pass, since no bytes hold no readings either.
    QVERIFY(got.size() >= 200);
    QVERIFY(readingsIn(family, got).empty());
}

void TestHidCableTransport::unplugAndReplug()
{
    const ProtocolFamily& family = protocolFamily(Protocol::Fs9721);
    const Bytes frame = encodeFamilyFrame(Protocol::Fs9721, show());
    Rig rig;
    HidCableSimulator& cable =
        rig.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Fs9721, endless(frame), "1-2");
    HidCableTransport transport("hidraw3", rig.classDir());
    std::error_code error;
    QVERIFY(transport.open(mannerFor(family.line), error));
    // The cable was plugged in without a serial number, so its stable name is built from the USB
    // port.
    QCOMPARE(transport.reopenName(), std::string("hid:usb-1-2"));
    QVERIFY(readingsIn(family, readUntil(transport, readings(family, 2))).size() >= 2);

    // Both steps are needed: the first cuts the open line, the second takes the node out of the
    // folder where the stable name is looked up.
    cable.unplug();
    fake_hidraw_tree::removeCable(rig.dir.path(), "hidraw3");
    bool lost = false;
    // The condition is never met, so this ends only through the loss of the line or the time
    // limit, and the check on `lost` tells the two apart.
    readUntil(
        transport, [](const Bytes&) { return false; }, {}, 0ms, &lost);
    QVERIFY(lost);
    QCOMPARE(transport.lostReason(), std::string("the cable was unplugged"));
    transport.close();

    // Gone: the stable name finds nothing. Back on another node: found there.
    HidCableTransport again(transport.reopenName(), rig.classDir());
    // The same object is opened again below after this failure, so the name has to be looked up at
    // each open and not once in the constructor.
    QVERIFY(!again.open(mannerFor(family.line), error));
    QCOMPARE(error.value(), ENOENT);
    // The USB port must again be 1-2, because the stable name of this cable rests on it; the node
    // may differ.
    rig.plug("hidraw8", HidBridge::Ch9325, EightByte, Protocol::Fs9721, endless(frame), "1-2");
    QVERIFY2(again.open(mannerFor(family.line), error), error.message().c_str());
    QVERIFY(readingsIn(family, readUntil(again, readings(family, 2))).size() >= 2);
}

void TestHidCableTransport::twoCablesAtOnce()
{
    const ProtocolFamily& first = protocolFamily(Protocol::Fs9721);
    const ProtocolFamily& second = protocolFamily(Protocol::Es519xx);
    Rig rig;
    rig.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Fs9721,
             endless(encodeFamilyFrame(Protocol::Fs9721, show())), "1-2");
    // A different value on each cable shows up bytes that reach the wrong transport. The two also
    // differ in bridge, family and kind of stable name: one by USB port, one by serial number.
    SimulatedShow other = show();
    other.value = 4.321;
    rig.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Es519xx,
             endless(encodeFamilyFrame(Protocol::Es519xx, other)), "1-3", "B7");
    HidCableTransport a("hid:usb-1-2", rig.classDir());
    HidCableTransport b("hid:10c4:ea80:B7", rig.classDir());
    std::error_code error;
    // Both are open before either is read, so opening the second must not disturb the first.
    QVERIFY(a.open(mannerFor(first.line), error));
    QVERIFY(b.open(mannerFor(second.line), error));
    const std::vector<MeterReading> fromA = readingsIn(first, readUntil(a, readings(first, 2)));
    const std::vector<MeterReading> fromB = readingsIn(second, readUntil(b, readings(second, 2)));
    QVERIFY(fromA.size() >= 2 && fromB.size() >= 2);
    QCOMPARE(fromA.front().value, 1.234);
    QCOMPARE(fromB.front().value, 4.321);
    QCOMPARE(a.viaText(), std::string("via HID cable 1a86:e008"));
    QCOMPARE(b.viaText(), std::string("via HID cable 10c4:ea80"));
}

void TestHidCableTransport::refused_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    // The port is given as a bare node name, yet the text shows the full path under /dev.
    QTest::newRow("not a serial cable")
        << "hidraw2" << ENOTTY
        << "/dev/hidraw2 is not a HID serial cable (known: 1a86:e008, 04fa:2490, 10c4:ea80).";
    QTest::newRow("no such node") << "hidraw9" << ENOENT
                                  << "There is no such device: /dev/hidraw9.";
    QTest::newRow("stable name not plugged in")
        << "hid:usb-9-9" << ENOENT << "No HID serial cable named hid:usb-9-9 is plugged in.";
}

// A HID device that is no cable of ours is refused before anything of it is set.
void TestHidCableTransport::refused()
{
    QFETCH(QString, port);
    QFETCH(int, error);
    QFETCH(QString, text);
    Rig rig;
    // A working simulator stands behind the keyboard's id, so the refusal has to come from the id,
    // and any report sent to it by mistake would be recorded.
    HidCableSimulator& keyboard =
        rig.plug("hidraw2", HidBridge::Ch9325, Keyboard, Protocol::Fs9721, {}, "1-1");
    HidCableTransport transport(port.toStdString(), rig.classDir());
    std::error_code why;
    QVERIFY(!transport.open(mannerFor(LineSettings{}), why));
    QVERIFY(!transport.isOpen());
    QCOMPARE(why.value(), error);
    // Checked on both sides, in the simulator and in the library's log. It holds for the two rows
    // that name another port as well: the keyboard must not be touched in their place.
    QVERIFY(keyboard.featureReports().empty());
    QVERIFY(rig.logged().isEmpty());
    QCOMPARE(QString::fromStdString(describeHidOpenError(why, port.toStdString())), text);
}

void TestHidCableTransport::texts()
{
    Rig rig;
    // This cable has a serial number, so its stable name below uses S9 and not the USB port 1-2.
    rig.plug("hidraw3", HidBridge::Ch9325, EightByte, Protocol::Es519xx, {}, "1-2", "S9");
    rig.plug("hidraw4", HidBridge::Cp2110, SixtyFourByte, Protocol::Es519xx, {}, "1-3");
    const LineSettings sevenOdd = protocolFamily(Protocol::Es519xx).line; // 7O1, DTR held
    std::error_code error;
    HidCableTransport eight("hidraw3", rig.classDir());
    QVERIFY(eight.open(mannerFor(sevenOdd), error));
    // Two notes apply to this bridge and are joined by a semicolon; the 64-byte bridge below,
    // given the same line, reports only the second.
    QCOMPARE(eight.lineNote(), std::string("the HID cable cannot set parity: it reads 8N1 and bit "
                                           "7 is cleared; the HID cable has no DTR or RTS line"));
    QCOMPARE(eight.reopenName(), std::string("hid:1a86:e008:S9"));
    HidCableTransport sixtyFour("hidraw4", rig.classDir());
    QVERIFY(sixtyFour.open(mannerFor(sevenOdd), error));
    QCOMPARE(sixtyFour.lineNote(), std::string("the HID cable has no DTR or RTS line"));
    LineSettings plain;
    // Opened a second time on the same object without a close between: the note must follow the
    // new line settings and not keep the old text.
    QVERIFY(sixtyFour.open(mannerFor(plain), error));
    QCOMPARE(sixtyFour.lineNote(), std::string());

    // The error code is built by hand, so this checks the wording alone, with no cable involved.
    QCOMPARE(describeHidOpenError(std::error_code(EACCES, std::generic_category()), "hidraw3"),
             std::string("permission denied: /dev/hidraw3 belongs to root: reconnect the cable "
                         "after installing, or add yourself to plugdev (the udev rule "
                         "/usr/lib/udev/rules.d/60-orvex-hid-cables.rules grants access)"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHidCableTransport)
#include "tst_hid_cable_transport.moc"
