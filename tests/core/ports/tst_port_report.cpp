// The port reports of orvex-record on injected port lists and access checks:
// --list-ports lines, the --find texts, and which ports are listened on by default.

#include "core/ports/port_report.h"
#include "decimal_comma.h"

#include <QtTest>

using Entries = std::vector<SerialPortEntry>;
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(PortAccess)
Q_DECLARE_METATYPE(ProbeResult)

namespace {

PortAccess access(PortAccess::Kind kind, const QString& group = {}, bool notYetActive = false,
                  const QString& detail = {})
{
    PortAccess a;
    a.kind = kind;
    a.group = group;
    a.groupNotYetActive = notYetActive;
    a.detail = detail;
    return a;
}

ProbeResult result(const QString& path, ProbeResult::Outcome outcome, MeterReading reading = {},
                   const QString& failure = {})
{
    ProbeResult r;
    r.path = path;
    r.outcome = outcome;
    r.reading = reading;
    r.failure = failure;
    r.line = LineSettings{2400, 8, Parity::None, 1, true, false};
    return r;
}

ProbeResult heard(ProbeResult r, Protocol protocol, LineSettings line)
{
    r.protocol = protocol;
    r.line = line;
    return r;
}

ProbeResult garbled(ProbeResult r)
{
    r.garbled = true;
    return r;
}

} // namespace

class TestPortReport : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void accessTexts_data();
    void accessTexts();
    void listing();
    void emptyListing();
    void findTexts_data();
    void findTexts();
    void candidates_data();
    void candidates();
    void protocolLines();
};

void TestPortReport::accessTexts_data()
{
    using K = PortAccess::Kind;
    QTest::addColumn<PortAccess>("access");
    QTest::addColumn<QString>("text");
    QTest::newRow("yes") << access(K::Yes) << "yes";
    QTest::newRow("permission: the device's group")
        << access(K::PermissionDenied, "dialout") << "permission denied: group dialout";
    QTest::newRow("permission: another group")
        << access(K::PermissionDenied, "uucp") << "permission denied: group uucp";
    QTest::newRow("permission: joined but not logged in again")
        << access(K::PermissionDenied, "dialout", true)
        << "permission denied: group dialout (you joined it after logging in: log in again)";
    QTest::newRow("permission: group unknown")
        << access(K::PermissionDenied) << "permission denied: group dialout";
    // Mode 0600: no group may open it, so joining one is no advice.
    PortAccess ownerOnly = access(K::PermissionDenied, "root");
    ownerOnly.groupMayOpen = false;
    ownerOnly.owner = QStringLiteral("root");
    QTest::newRow("permission: no group access, root's")
        << ownerOnly
        << "permission denied: only root can open it; a udev rule can open it to a group (see "
           "the README, Troubleshooting: permissions)";
    ownerOnly.owner = QStringLiteral("alice");
    QTest::newRow("permission: no group access, a user's")
        << ownerOnly
        << "permission denied: only its owner (alice) or root can open it; a udev rule can open "
           "it to a group (see the README, Troubleshooting: permissions)";
    QTest::newRow("busy") << access(K::Busy) << "busy";
    QTest::newRow("busy, the holder known")
        << access(K::Busy, {}, false, "in use by minicom (pid 1234)")
        << "busy: in use by minicom (pid 1234)";
    QTest::newRow("gone") << access(K::Missing) << "no such device";
    QTest::newRow("not a tty") << access(K::NotSerial) << "not a serial port";
    QTest::newRow("anything else")
        << access(K::Failed, {}, false, "Input/output error") << "no: Input/output error";
}

void TestPortReport::accessTexts()
{
    QFETCH(PortAccess, access);
    QFETCH(QString, text);
    QCOMPARE(portAccessText(access), text);
}

void TestPortReport::listing()
{
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0");
    const Entries ports = {
        {"ttyUSB0", "/dev/ttyUSB0", byId, "FT232R USB UART (FTDI)"},
        {"ttyACM0", "/dev/ttyACM0", "", ""},
        {"ttyS4", "", "", "16550A"}, // no node known: the name's
    };
    QStringList asked;
    const QStringList lines = portListing(ports, [&](const SerialPortEntry& e) {
        asked << e.name;
        if (e.name == QLatin1String("ttyUSB0"))
            return access(PortAccess::Kind::Yes);
        if (e.name == QLatin1String("ttyACM0"))
            return access(PortAccess::Kind::PermissionDenied, "dialout");
        return access(PortAccess::Kind::Busy);
    });
    QCOMPARE(asked, (QStringList{"ttyUSB0", "ttyACM0", "ttyS4"})); // each once, in order
    QCOMPARE(lines, (QStringList{"ttyUSB0\t/dev/ttyUSB0\t" + byId + "\tFT232R USB UART (FTDI)\tyes",
                                 "ttyACM0\t/dev/ttyACM0\t-\t-\tpermission denied: group dialout",
                                 "ttyS4\t/dev/ttyS4\t-\t16550A\tbusy"}));
}

void TestPortReport::emptyListing()
{
    QVERIFY(portListing({}, [](const SerialPortEntry&) { return PortAccess{}; }).isEmpty());
}

void TestPortReport::findTexts_data()
{
    using O = ProbeResult::Outcome;
    QTest::addColumn<ProbeResult>("result");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("notFound");
    QTest::newRow("volts") << result("/dev/ttyUSB0", O::MeterFound, {1.5, 3, Mode::DcVolt})
                           << "/dev/ttyUSB0: fs9721, 2400 8N1\t1.500 V\tDCV V"
                           << "";
    QTest::newRow("open circuit") << result("/dev/ttyUSB1", O::MeterFound,
                                            {OverloadValue, 0, Mode::Megohm})
                                  << "/dev/ttyUSB1: fs9721, 2400 8N1\t0L M\u03A9\tOHM M\u03A9"
                                  << "";
    QTest::newRow("no function: no unit") << result("./meter", O::MeterFound, {12, 0, Mode::None})
                                          << "./meter: fs9721, 2400 8N1\t12\tno define"
                                          << "";
    QTest::newRow("another family at another speed")
        << heard(result("/dev/ttyUSB0", O::MeterFound, {1.8174, 4, Mode::DcVolt}),
                 Protocol::Es519xx, {19200, 7, Parity::Odd, 1, true, false})
        << "/dev/ttyUSB0: es519xx, 19200 7O1\t1.8174 V\tDCV V"
        << "";
    ProbeResult viaCable = heard(result("hidraw3", O::MeterFound, {1.234, 3, Mode::DcVolt}),
                                 Protocol::Es519xx, {19200, 7, Parity::Odd, 1, true, false});
    viaCable.via = QStringLiteral("via HID cable 1a86:e008");
    QTest::newRow("through a HID cable")
        << viaCable << "hidraw3: es519xx, 19200 7O1 via HID cable 1a86:e008\t1.234 V\tDCV V"
        << "";
    QTest::newRow("silent: what to check")
        << result("/dev/ttyS1", O::Silent) << ""
        << "silent at 2400 and 19200 baud: check that the meter's RS-232 (data) mode is on and "
           "that the cable has power (DTR was held high, RTS low)";
    ProbeResult silentCable = result("hidraw4", O::Silent);
    silentCable.via = QStringLiteral("via HID cable 10c4:ea80");
    QTest::newRow("silent through a HID cable: no modem lines to check")
        << silentCable << ""
        << "silent at 2400 and 19200 baud via HID cable 10c4:ea80: check that the meter's "
           "RS-232 (data) mode is on; a polled meter must be named with --protocol";
    QTest::newRow("other bytes") << result("/dev/ttyS1", O::NoFrame) << ""
                                 << "bytes arrived, but no meter frame";
    QTest::newRow("garbled bytes: another speed")
        << garbled(result("/dev/ttyS1", O::NoFrame)) << ""
        << "bytes arrived at 2400 and 19200 baud, garbled (framing errors), but no meter frame: "
           "a speed no family sends at?";
    QTest::newRow("failed") << result("/dev/null", O::Failed, {}, "/dev/null is not a serial port.")
                            << ""
                            << "/dev/null is not a serial port.";
}

void TestPortReport::findTexts()
{
    QFETCH(ProbeResult, result);
    QFETCH(QString, found);
    QFETCH(QString, notFound);
    if (!found.isEmpty())
        QCOMPARE(foundLine(result), found);
    else
        QCOMPARE(notFoundText(result, std::array<std::int32_t, 2>{2400, 19200}), notFound);
}

void TestPortReport::candidates_data()
{
    QTest::addColumn<Entries>("ports");
    QTest::addColumn<QString>("active"); // /sys/class/tty/console/active
    QTest::addColumn<QStringList>("names");
    const Entries ports = {{"ttyS0", "/dev/ttyS0", "", ""},
                           {"ttyUSB0", "/dev/ttyUSB0", "", ""},
                           {"ttyAMA0", "/dev/ttyAMA0", "", ""}};
    QTest::newRow("a serial console is left out") << ports << "ttyS0\n"
                                                  << QStringList{"ttyUSB0", "ttyAMA0"};
    QTest::newRow("two consoles") << ports << "tty0 ttyAMA0\n" << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("no console file") << ports << "" << QStringList{"ttyS0", "ttyUSB0", "ttyAMA0"};
    QTest::newRow("the console by its node")
        << Entries{{"console", "/dev/console", "", ""}, {"ttyUSB0", "/dev/ttyUSB0", "", ""}} << ""
        << QStringList{"ttyUSB0"};
}

void TestPortReport::candidates()
{
    QFETCH(Entries, ports);
    QFETCH(QString, active);
    QFETCH(QStringList, names);
    QStringList got;
    for (const SerialPortEntry& e : probeCandidates(ports, consoleNames(active)))
        got << e.name;
    QCOMPARE(got, names);
}

// Three shapes of family: one speed, two speeds with a powered cable, a polled
// one at many speeds; the speeds from the slowest.
void TestPortReport::protocolLines()
{
    constexpr std::array<std::int32_t, 1> one{2400};
    constexpr std::array<std::int32_t, 2> two{19200, 2400}; // the default first
    constexpr std::array<std::int32_t, 5> many{1200, 600, 2400, 4800, 9600};
    auto family = [](std::string_view name, std::string_view description, LineSettings line,
                     std::span<const std::int32_t> bauds, bool polled) {
        ProtocolFamily f = protocolFamily(DefaultProtocol);
        f.name = name;
        f.description = description;
        f.line = line;
        f.bauds = bauds;
        f.hostSends = polled;
        return f;
    };
    const ProtocolFamily segments = family("segments", "14-byte LCD segments",
                                           {2400, 8, Parity::None, 1, false, false}, one, false);
    const ProtocolFamily ascii =
        family("ascii", "11 ASCII bytes", {19200, 7, Parity::Odd, 1, true, false}, two, false);
    const ProtocolFamily asked =
        family("asked", "answers D", {9600, 7, Parity::None, 2, true, false}, many, true);
    const std::array<const ProtocolFamily*, 3> families{&segments, &ascii, &asked};
    QCOMPARE(protocolListing(families),
             (QStringList{"segments\t2400 8N1\tstreams\tDTR low, RTS low\t14-byte LCD segments",
                          "ascii\t2400 or 19200 7O1\tstreams\tDTR high, RTS low\t11 ASCII bytes",
                          "asked\t600, 1200, 2400, 4800 or 9600 7N2\tpolled\tDTR high, RTS "
                          "low\tanswers D"}));
}

QTEST_GUILESS_MAIN(TestPortReport)
#include "tst_port_report.moc"
