// The port settings dialog's rules as tables: the list it offers, the entry it
// opens on, what FLASH PORT selects, what OK hands back, the label and tooltips.

#include "core/ports/port_choice.h"

#include <QtTest>

using Entries = std::vector<SerialPortEntry>;
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(SerialPortEntry)

static SerialPortEntry port(const QString& name)
{
    return {name, QStringLiteral("/dev/") + name, QString(), QString()};
}

static Entries ports(const QStringList& names)
{
    Entries entries;
    for (const QString& name : names)
        entries.push_back(port(name));
    return entries;
}

static QStringList namesOf(const Entries& entries)
{
    QStringList names;
    for (const SerialPortEntry& e : entries)
        names << e.name;
    return names;
}

class TestPortChoice : public QObject {
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
    void initial_data();
    void initial();
    void afterRefresh();
    void accepted_data();
    void accepted();
    void rateText_data();
    void rateText();
    void toolTip_data();
    void toolTip();
    void meterTip_data();
    void meterTip();
    void selectionAfterListening_data();
    void selectionAfterListening();
};

void TestPortChoice::offered_data()
{
    QTest::addColumn<Entries>("listed");
    QTest::addColumn<Entries>("extras");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("nothing listed, no extras") << Entries{} << Entries{} << QStringList{};
    QTest::newRow("system order kept, not sorted")
        << ports({"ttyUSB1", "ttyS0", "ttyACM0"}) << Entries{}
        << QStringList{"ttyUSB1", "ttyS0", "ttyACM0"};
    QTest::newRow("long names are offered, and those after them")
        << ports({"ttyS0", "ttyUSB10", "rfcomm-meter", "ttyS1"}) << Entries{}
        << QStringList{"ttyS0", "ttyUSB10", "rfcomm-meter", "ttyS1"};
    QTest::newRow("nameless entries skipped, the rest kept")
        << ports({"", "ttyUSB0", ""}) << Entries{} << QStringList{"ttyUSB0"};
    QTest::newRow("extras after the listed ports, in their order")
        << ports({"ttyS0"}) << Entries{namedPortEntry("/dev/pts/7"), namedPortEntry("ttyVIRT0")}
        << QStringList{"ttyS0", "/dev/pts/7", "ttyVIRT0"};
    QTest::newRow("extras alone when nothing is listed")
        << Entries{} << Entries{namedPortEntry("/dev/pts/7")} << QStringList{"/dev/pts/7"};
    QTest::newRow("extra listed already by name is not repeated")
        << ports({"ttyS0", "ttyUSB0"}) << Entries{namedPortEntry("ttyUSB0")}
        << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("extra given as the listed port's device path is not repeated")
        << ports({"ttyS0", "ttyUSB0"}) << Entries{namedPortEntry("/dev/ttyUSB0")}
        << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("the same extra twice is offered once")
        << Entries{} << Entries{namedPortEntry("/dev/pts/7"), namedPortEntry("/dev/pts/7")}
        << QStringList{"/dev/pts/7"};
    QTest::newRow("an empty extra is no port")
        << ports({"ttyS0"}) << Entries{namedPortEntry(QString())} << QStringList{"ttyS0"};
}

void TestPortChoice::offered()
{
    QFETCH(Entries, listed);
    QFETCH(Entries, extras);
    QFETCH(QStringList, names);
    QCOMPARE(namesOf(offeredPorts(listed, extras)), names);
}

void TestPortChoice::initial_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("selected");

    QTest::newRow("empty list selects nothing") << QStringList{} << "ttyS0" << 0 << -1;
    QTest::newRow("start-up: first port at 0")
        << QStringList{"ttyS0", "ttyS1"} << "ttyS0" << 0 << 0;
    QTest::newRow("remembered index within the list")
        << QStringList{"ttyS0", "ttyS1", "ttyUSB0"} << "gone0" << 2 << 2;
    QTest::newRow("remembered index just beyond a shorter list")
        << QStringList{"ttyS0", "ttyS1"} << "gone0" << 2 << -1;
    QTest::newRow("after OK on an empty list (65535)")
        << QStringList{"ttyS0", "ttyS1"} << "" << 65535 << -1;
    QTest::newRow("no port at start-up (COM0), ports plugged in since")
        << QStringList{"ttyUSB0"} << "COM0" << 0 << 0;
    QTest::newRow("the port in use wins over a stale index")
        << QStringList{"ttyUSB0", "ttyS0", "ttyUSB1"} << "ttyUSB1" << 0 << 2;
    QTest::newRow("the port in use given as a device path")
        << QStringList{"ttyS0", "ttyUSB0"} << "/dev/ttyUSB0" << 0 << 1;
    QTest::newRow("a port given on the command line, offered last")
        << QStringList{"ttyS0", "ttyS1", "/dev/pts/7"} << "/dev/pts/7" << 0 << 2;
}

void TestPortChoice::initial()
{
    QFETCH(QStringList, names);
    QFETCH(QString, portName);
    QFETCH(int, portIndex);
    QFETCH(int, selected);
    PortSettings current;
    current.portName = portName;
    current.portIndex = std::uint16_t(portIndex);
    QCOMPARE(initialSelection(ports(names), current), selected);
}

void TestPortChoice::afterRefresh()
{
    QCOMPARE(selectionAfterRefresh({}), NoSelection);
    QCOMPARE(selectionAfterRefresh(ports({"ttyUSB1", "ttyS0"})), 0);
}

void TestPortChoice::accepted_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("samplingRate");

    // The previous settings in every row: ttyS0, index 0, 120 a minute.
    QTest::newRow("an entry chosen")
        << QStringList{"ttyS0", "COM4"} << 1 << 60 << "COM4" << 1 << 60;
    QTest::newRow("the first entry") << QStringList{"ttyUSB0"} << 0 << 120 << "ttyUSB0" << 0 << 120;
    QTest::newRow("empty list: no name, index 65535")
        << QStringList{} << -1 << 30 << "" << 65535 << 30;
    QTest::newRow("entries but none selected: the name is kept")
        << QStringList{"ttyUSB0", "ttyUSB1"} << -1 << 90 << "ttyS0" << 65535 << 90;
    QTest::newRow("slider at its low end") << QStringList{"ttyS0"} << 0 << 1 << "ttyS0" << 0 << 1;
    QTest::newRow("a rate below the range is raised to 1")
        << QStringList{"ttyS0"} << 0 << 0 << "ttyS0" << 0 << 1;
    QTest::newRow("a rate above the range is held at 120")
        << QStringList{"ttyS0"} << 0 << 500 << "ttyS0" << 0 << 120;
    QTest::newRow("a selection beyond the list counts as none")
        << QStringList{"ttyUSB0"} << 3 << 60 << "ttyS0" << 65535 << 60;
}

void TestPortChoice::accepted()
{
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    QFETCH(int, slider);
    QFETCH(QString, portName);
    QFETCH(int, portIndex);
    QFETCH(int, samplingRate);
    PortSettings previous;
    previous.portName = QStringLiteral("ttyS0");
    const PortSettings chosen = acceptedSettings(previous, ports(names), selected, slider);
    QCOMPARE(chosen.portName, portName);
    QCOMPARE(int(chosen.portIndex), portIndex);
    QCOMPARE(int(chosen.samplingRate), samplingRate);
}

void TestPortChoice::rateText_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("lowest") << 1 << "Sampling Rate:   1/Minute";
    QTest::newRow("two digits") << 60 << "Sampling Rate:   60/Minute";
    QTest::newRow("highest") << 120 << "Sampling Rate:   120/Minute";
}

void TestPortChoice::rateText()
{
    QFETCH(int, rate);
    QFETCH(QString, text);
    QCOMPARE(samplingRateText(rate), text);
}

void TestPortChoice::toolTip_data()
{
    QTest::addColumn<SerialPortEntry>("entry");
    QTest::addColumn<QString>("tip");
    const QString byId =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

    QTest::newRow("description and stable name")
        << SerialPortEntry{"ttyUSB0", "/dev/ttyUSB0", byId, "FT232R USB UART (FTDI)"}
        << QStringLiteral("FT232R USB UART (FTDI) \u2014 ") + byId;
    QTest::newRow("stable name only")
        << SerialPortEntry{"ttyUSB0", "/dev/ttyUSB0", byId, ""} << byId;
    QTest::newRow("description, no stable name: the device node")
        << SerialPortEntry{"ttyS0", "/dev/ttyS0", "", "16550A UART"}
        << QStringLiteral("16550A UART \u2014 /dev/ttyS0");
    QTest::newRow("nothing known but the node")
        << SerialPortEntry{"ttyS0", "/dev/ttyS0", "", ""} << "/dev/ttyS0";
    QTest::newRow("a path as name: nothing to add") << namedPortEntry("/dev/pts/7") << QString();
    QTest::newRow("the demo meter") << namedPortEntry("/dev/pts/7", "demo meter") << "demo meter";
}

void TestPortChoice::toolTip()
{
    QFETCH(SerialPortEntry, entry);
    QFETCH(QString, tip);
    QCOMPARE(portToolTip(entry), tip);
}

void TestPortChoice::meterTip_data()
{
    QTest::addColumn<SerialPortEntry>("entry");
    QTest::addColumn<QString>("tip");
    QTest::newRow("what else is known follows")
        << SerialPortEntry{"ttyUSB0", "/dev/ttyUSB0", "", "CP2102 USB to UART"}
        << QStringLiteral("meter streaming: 1.500 V \u2014 CP2102 USB to UART \u2014 /dev/ttyUSB0");
    QTest::newRow("nothing else known")
        << namedPortEntry("/dev/pts/7") << "meter streaming: 1.500 V";
}

void TestPortChoice::meterTip()
{
    QFETCH(SerialPortEntry, entry);
    QFETCH(QString, tip);
    QCOMPARE(meterToolTip(entry, QStringLiteral("1.500 V")), tip);
}

void TestPortChoice::selectionAfterListening_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("userChose");
    QTest::addColumn<std::vector<int>>("meters");
    QTest::addColumn<int>("expected");
    QTest::newRow("no meter: FLASH PORT's first entry stays")
        << 0 << false << std::vector<int>{} << 0;
    QTest::newRow("a meter moves FLASH PORT's selection to it")
        << 0 << false << std::vector<int>{2} << 2;
    QTest::newRow("several meters: the first") << 0 << false << std::vector<int>{3, 1} << 3;
    QTest::newRow("the selected entry has a meter: it stays")
        << 1 << false << std::vector<int>{0, 1} << 1;
    QTest::newRow("nothing selected: the meter") << -1 << false << std::vector<int>{1} << 1;
    QTest::newRow("the user's choice stands") << 0 << true << std::vector<int>{2} << 0;
}

void TestPortChoice::selectionAfterListening()
{
    QFETCH(int, selected);
    QFETCH(bool, userChose);
    QFETCH(std::vector<int>, meters);
    QFETCH(int, expected);
    QCOMPARE(::selectionAfterListening(selected, userChose, meters), expected);
}

QTEST_GUILESS_MAIN(TestPortChoice)
#include "tst_port_choice.moc"
