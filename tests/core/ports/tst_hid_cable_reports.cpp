// The HID serial cables' reports as tables: which bridge a USB id is, the feature
// reports that set a line, the serial bytes in an input report, the reports that
// carry a write, and the recordings of two real bridges.

#include "core/ports/hid_cable_reports.h"

#include <QFile>
#include <QtTest>

using Bytes = QByteArray;
using Reports = QList<QByteArray>;
Q_DECLARE_METATYPE(HidBridge)
Q_DECLARE_METATYPE(LineSettings)

namespace {

Bytes hex(const char* text)
{
    return QByteArray::fromHex(text);
}

Bytes bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return Bytes(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

Reports reportsOf(const std::vector<HidReport>& reports)
{
    Reports list;
    for (const HidReport& report : reports)
        list << bytesOf(report);
    return list;
}

std::span<const std::uint8_t> spanOf(const Bytes& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

LineSettings line(std::int32_t baud, std::uint8_t dataBits, Parity parity, std::uint8_t stopBits)
{
    LineSettings settings;
    settings.baud = baud;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    return settings;
}

// A recording's lines: "feature" ones and input reports, comments left out.
struct Recording {
    Reports features;
    Reports inputs;
};

Recording readRecording(const QString& name)
{
    QFile file(QStringLiteral(ORVEX_CAPTURES_DIR "/hid/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    Recording recording;
    while (!file.atEnd()) {
        QByteArray text = file.readLine().trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const bool feature = text.startsWith("feature ");
        if (feature)
            text = text.mid(8);
        (feature ? recording.features : recording.inputs) << QByteArray::fromHex(text);
    }
    return recording;
}

} // namespace

class TestHidCableReports : public QObject {
    Q_OBJECT

private slots:
    void bridge_data();
    void bridge();
    void idText_data();
    void idText();
    void lineReports_data();
    void lineReports();
    void unpack_data();
    void unpack();
    void pack_data();
    void pack();
    void eightByteRecording();
    void sixtyFourByteRecording();
};

void TestHidCableReports::bridge_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<int>("bridge"); // -1: none

    QTest::newRow("1a86:e008") << 0x1a86 << 0xe008 << int(HidBridge::Ch9325);
    QTest::newRow("04fa:2490, the same reports") << 0x04fa << 0x2490 << int(HidBridge::Ch9325);
    QTest::newRow("10c4:ea80") << 0x10c4 << 0xea80 << int(HidBridge::Cp2110);
    QTest::newRow("a USB-serial adapter") << 0x0403 << 0x6001 << -1;
    QTest::newRow("right vendor, other product") << 0x1a86 << 0x7523 << -1;
    QTest::newRow("vendor and product swapped") << 0xe008 << 0x1a86 << -1;
}

void TestHidCableReports::bridge()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(int, bridge);
    const std::optional<HidBridge> found =
        hidBridgeFor({std::uint16_t(vendor), std::uint16_t(product)});
    QCOMPARE(found ? int(*found) : -1, bridge);
}

void TestHidCableReports::idText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("lower case") << "1a86:e008" << true << "1a86:e008";
    QTest::newRow("upper case, as sysfs writes some") << "10C4:EA80" << true << "10c4:ea80";
    QTest::newRow("leading zeros kept") << "04fa:2490" << true << "04fa:2490";
    QTest::newRow("short") << "4fa:2490" << false << "";
    QTest::newRow("no colon") << "04fa-2490" << false << "";
    QTest::newRow("not hex") << "04fa:24g0" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestHidCableReports::idText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, canonical);
    const std::optional<UsbId> id = usbIdFromText(text.toStdString());
    QCOMPARE(id.has_value(), valid);
    if (id)
        QCOMPARE(QString::fromStdString(usbIdText(*id)), canonical);
}

void TestHidCableReports::lineReports_data()
{
    QTest::addColumn<HidBridge>("bridge");
    QTest::addColumn<LineSettings>("line");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<bool>("setsCharacter");

    QTest::newRow("8-byte, 2400 8N1") << HidBridge::Ch9325 << line(2400, 8, Parity::None, 1)
                                      << Reports{hex("006009000003")} << true;
    QTest::newRow("8-byte, 19200 7O1: speed only")
        << HidBridge::Ch9325 << line(19200, 7, Parity::Odd, 1) << Reports{hex("00004b000003")}
        << false;
    QTest::newRow("8-byte, 9600 8N1") << HidBridge::Ch9325 << line(9600, 8, Parity::None, 1)
                                      << Reports{hex("008025000003")} << true;
    QTest::newRow("8-byte, 2400 7N2") << HidBridge::Ch9325 << line(2400, 7, Parity::None, 2)
                                      << Reports{hex("006009000003")} << false;
    QTest::newRow("64-byte, 9600 8N1") << HidBridge::Cp2110 << line(9600, 8, Parity::None, 1)
                                       << Reports{hex("4101"),
                                                  hex("5000002580000003"
                                                      "00"),
                                                  hex("4303")}
                                       << true;
    QTest::newRow("64-byte, 19200 7O1") << HidBridge::Cp2110 << line(19200, 7, Parity::Odd, 1)
                                        << Reports{hex("4101"),
                                                   hex("50"
                                                       "00004b00"
                                                       "02"
                                                       "00"
                                                       "02"
                                                       "00"),
                                                   hex("4303")}
                                        << true;
    QTest::newRow("64-byte, 2400 7N2") << HidBridge::Cp2110 << line(2400, 7, Parity::None, 2)
                                       << Reports{hex("4101"),
                                                  hex("50"
                                                      "00000960"
                                                      "00"
                                                      "00"
                                                      "02"
                                                      "01"),
                                                  hex("4303")}
                                       << true;
    QTest::newRow("64-byte, 2400 8E1") << HidBridge::Cp2110 << line(2400, 8, Parity::Even, 1)
                                       << Reports{hex("4101"),
                                                  hex("50"
                                                      "00000960"
                                                      "01"
                                                      "00"
                                                      "03"
                                                      "00"),
                                                  hex("4303")}
                                       << true;
    QTest::newRow("64-byte, 115200: all four speed bytes")
        << HidBridge::Cp2110 << line(115200, 8, Parity::None, 1)
        << Reports{hex("4101"),
                   hex("50"
                       "0001c200"
                       "00"
                       "00"
                       "03"
                       "00"),
                   hex("4303")}
        << true;
}

void TestHidCableReports::lineReports()
{
    QFETCH(HidBridge, bridge);
    QFETCH(LineSettings, line);
    QFETCH(Reports, reports);
    QFETCH(bool, setsCharacter);
    QCOMPARE(reportsOf(lineFeatureReports(bridge, line)), reports);
    QCOMPARE(bridgeSetsCharacter(bridge, line), setsCharacter);
}

void TestHidCableReports::unpack_data()
{
    QTest::addColumn<HidBridge>("bridge");
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<Bytes>("payload");

    QTest::newRow("8-byte, two bytes")
        << HidBridge::Ch9325 << hex("f25e620000000000") << 8 << hex("5e62");
    QTest::newRow("8-byte, none") << HidBridge::Ch9325 << hex("f000000000000000") << 8 << Bytes();
    QTest::newRow("8-byte, all seven") << HidBridge::Ch9325 << hex("f71122334455667f") << 8
                                       << hex("112233445566"
                                              "7f");
    QTest::newRow("8-byte, slots past the count are not data")
        << HidBridge::Ch9325 << hex("f1aabbccddeeff11") << 8 << hex("aa");
    QTest::newRow("8-byte, a count past the slots")
        << HidBridge::Ch9325 << hex("ff01020304050607") << 8 << hex("01020304050607");
    QTest::newRow("8-byte, a report of another kind")
        << HidBridge::Ch9325 << hex("0201020000000000") << 8 << Bytes();
    QTest::newRow("8-byte, parity in bit 7 masked at 7 bits")
        << HidBridge::Ch9325 << hex("f3b1ae8d00000000") << 7 << hex("312e0d");
    QTest::newRow("8-byte, bit 7 kept at 8 bits")
        << HidBridge::Ch9325 << hex("f3b1ae8d00000000") << 8 << hex("b1ae8d");
    QTest::newRow("8-byte, cut short")
        << HidBridge::Ch9325 << hex("f5414243") << 8 << hex("414243");
    QTest::newRow("64-byte, one byte") << HidBridge::Cp2110 << hex("010d") << 8 << hex("0d");
    QTest::newRow("64-byte, three of a longer report")
        << HidBridge::Cp2110 << hex("03313233343536") << 8 << hex("313233");
    QTest::newRow("64-byte, 63 bytes")
        << HidBridge::Cp2110 << hex("3f") + Bytes(63, 'x') << 8 << Bytes(63, 'x');
    QTest::newRow("64-byte, id 0 is no data") << HidBridge::Cp2110 << hex("0031") << 8 << Bytes();
    QTest::newRow("64-byte, a status report")
        << HidBridge::Cp2110 << hex("4201020304") << 8 << Bytes();
    QTest::newRow("64-byte, masked at 7 bits")
        << HidBridge::Cp2110 << hex("02b1b2") << 7 << hex("3132");
    QTest::newRow("empty") << HidBridge::Cp2110 << Bytes() << 8 << Bytes();
}

void TestHidCableReports::unpack()
{
    QFETCH(HidBridge, bridge);
    QFETCH(Bytes, report);
    QFETCH(int, dataBits);
    QFETCH(Bytes, payload);
    QCOMPARE(bytesOf(unpackInputReport(bridge, spanOf(report), std::uint8_t(dataBits))), payload);
}

void TestHidCableReports::pack_data()
{
    QTest::addColumn<HidBridge>("bridge");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<Reports>("reports");

    QTest::newRow("8-byte, one byte, report id 0 in front")
        << HidBridge::Ch9325 << hex("44") << Reports{hex("000144000000000000")};
    QTest::newRow("8-byte, seven fill one report")
        << HidBridge::Ch9325 << hex("01020304050607") << Reports{hex("000701020304050607")};
    QTest::newRow("8-byte, ten split 7 + 3")
        << HidBridge::Ch9325 << hex("01020304050607080900")
        << Reports{hex("000701020304050607"), hex("000308090000000000")};
    QTest::newRow("64-byte, one byte") << HidBridge::Cp2110 << hex("44") << Reports{hex("0144")};
    QTest::newRow("64-byte, 63 fill one report")
        << HidBridge::Cp2110 << Bytes(63, 'a') << Reports{hex("3f") + Bytes(63, 'a')};
    QTest::newRow("64-byte, 70 split 63 + 7")
        << HidBridge::Cp2110 << Bytes(63, 'a') + Bytes(7, 'b')
        << Reports{hex("3f") + Bytes(63, 'a'), hex("07") + Bytes(7, 'b')};
    QTest::newRow("nothing to send") << HidBridge::Cp2110 << Bytes() << Reports{};
}

void TestHidCableReports::pack()
{
    QFETCH(HidBridge, bridge);
    QFETCH(Bytes, bytes);
    QFETCH(Reports, reports);
    QCOMPARE(reportsOf(packOutputReports(bridge, spanOf(bytes))), reports);
}

// The 14-byte segment family numbers its bytes in the high nibble: the bytes
// the cable carried must come out whole and in order (positions 5 to 14 here).
void TestHidCableReports::eightByteRecording()
{
    const Recording recording = readRecording(QStringLiteral("eight-byte-cable-segment14.txt"));
    QCOMPARE(recording.inputs.size(), 7);
    Bytes stream;
    for (const Bytes& report : recording.inputs) {
        QCOMPARE(report.size(), qsizetype(hidReportSize(HidBridge::Ch9325)));
        stream += bytesOf(unpackInputReport(HidBridge::Ch9325, spanOf(report)));
    }
    QCOMPARE(stream, hex("5e62778f9ea0b8c0d4e8"));
    for (qsizetype i = 0; i < stream.size(); ++i)
        QCOMPARE(std::uint8_t(stream[i]) >> 4, int(5 + i));
}

// The host of the recording set 9600 8N1 as we do (we purge the FIFOs after),
// and its packet arrives a byte a report, ending in CR LF.
void TestHidCableReports::sixtyFourByteRecording()
{
    const Recording recording = readRecording(QStringLiteral("sixty-four-byte-bridge-9600.txt"));
    const Reports ours =
        reportsOf(lineFeatureReports(HidBridge::Cp2110, line(9600, 8, Parity::None, 1)));
    QCOMPARE(ours.mid(0, recording.features.size()), recording.features);
    QCOMPARE(ours.size(), recording.features.size() + 1);
    Bytes packet;
    for (const Bytes& report : recording.inputs)
        packet += bytesOf(unpackInputReport(HidBridge::Cp2110, spanOf(report)));
    QCOMPARE(packet.size(), 17);
    QCOMPARE(packet, hex("000de058"
                         "00014e20"
                         "39430200"
                         "0000a20d"
                         "0a"));
}

QTEST_APPLESS_MAIN(TestHidCableReports)
#include "tst_hid_cable_reports.moc"
