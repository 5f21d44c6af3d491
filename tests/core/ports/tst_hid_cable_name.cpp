// How HID serial cables are named: which port names are cables, the stable name
// from a serial number or a USB port, which cable a stable name finds, and the
// texts of the port list.

#include "core/ports/hid_cable_name.h"

#include <QtTest>

namespace {

constexpr UsbId EightByte{0x1a86, 0xe008};
constexpr UsbId SixtyFourByte{0x10c4, 0xea80};

} // namespace

class TestHidCableName : public QObject {
    Q_OBJECT

private slots:
    void portNames_data();
    void portNames();
    void stableName_data();
    void stableName();
    void matches_data();
    void matches();
    void texts();
};

void TestHidCableName::portNames_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("isCable");
    QTest::addColumn<bool>("isStable");
    QTest::addColumn<QString>("node");

    QTest::newRow("node name") << "hidraw3" << true << false << "hidraw3";
    QTest::newRow("node path") << "/dev/hidraw12" << true << false << "hidraw12";
    QTest::newRow("stable, by serial") << "hid:1a86:e008:A1B2" << true << true << "";
    QTest::newRow("stable, by port") << "hid:usb-1-2" << true << true << "";
    QTest::newRow("stable, made a path under /dev") << "/dev/hid:usb-1-2" << true << true << "";
    QTest::newRow("a tty") << "ttyUSB0" << false << false << "";
    QTest::newRow("a tty path") << "/dev/ttyUSB0" << false << false << "";
    QTest::newRow("no number") << "hidraw" << false << false << "";
    QTest::newRow("not a number") << "hidraw3a" << false << false << "";
    QTest::newRow("another folder") << "/tmp/hidraw3" << false << false << "";
    QTest::newRow("prefix alone") << "hid:" << false << false << "";
    QTest::newRow("prefix alone under /dev") << "/dev/hid:" << false << false << "";
    QTest::newRow("network server") << "tcp://127.0.0.1:4000" << false << false << "";
}

void TestHidCableName::portNames()
{
    QFETCH(QString, port);
    QFETCH(bool, isCable);
    QFETCH(bool, isStable);
    QFETCH(QString, node);
    QCOMPARE(isHidCableName(port.toStdString()), isCable);
    QCOMPARE(isHidStableName(port.toStdString()), isStable);
    QCOMPARE(QString::fromStdString(hidrawNodeOf(port.toStdString()).value_or("")), node);
}

void TestHidCableName::stableName_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("usbPath");
    QTest::addColumn<QString>("name");

    QTest::newRow("serial number wins") << 0x1a86 << "0001A2"
                                        << "1-2"
                                        << "hid:1a86:e008:0001A2";
    QTest::newRow("no serial: the USB port") << 0x1a86 << ""
                                             << "1-2"
                                             << "hid:usb-1-2";
    QTest::newRow("behind a hub") << 0x10c4 << ""
                                  << "3-1.4"
                                  << "hid:usb-3-1.4";
    QTest::newRow("unsafe characters replaced") << 0x10c4 << "AB CD/1:2"
                                                << "1-2"
                                                << "hid:10c4:ea80:AB_CD_1_2";
    QTest::newRow("nothing to go by") << 0x1a86 << ""
                                      << ""
                                      << "";
}

void TestHidCableName::stableName()
{
    QFETCH(int, vendor);
    QFETCH(QString, serial);
    QFETCH(QString, usbPath);
    QFETCH(QString, name);
    const HidCableIdentity cable{"hidraw0", vendor == 0x1a86 ? EightByte : SixtyFourByte,
                                 serial.toStdString(), usbPath.toStdString()};
    QCOMPARE(QString::fromStdString(hidCableStableName(cable)), name);
}

void TestHidCableName::matches_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("usbPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    QTest::newRow("by serial, on another port") << "X1"
                                                << "1-4"
                                                << "hid:1a86:e008:X1" << true;
    QTest::newRow("another serial") << "X2"
                                    << "1-2"
                                    << "hid:1a86:e008:X1" << false;
    QTest::newRow("the same serial of another bridge") << "X1"
                                                       << "1-2"
                                                       << "hid:10c4:ea80:X1" << false;
    QTest::newRow("by port, no serial") << ""
                                        << "1-2"
                                        << "hid:usb-1-2" << true;
    QTest::newRow("by port, with a serial too") << "X1"
                                                << "1-2"
                                                << "hid:usb-1-2" << true;
    QTest::newRow("another port") << ""
                                  << "1-3"
                                  << "hid:usb-1-2" << false;
    QTest::newRow("a port that begins the same") << ""
                                                 << "1-2.1"
                                                 << "hid:usb-1-2" << false;
}

void TestHidCableName::matches()
{
    QFETCH(QString, serial);
    QFETCH(QString, usbPath);
    QFETCH(QString, name);
    QFETCH(bool, found);
    const HidCableIdentity cable{"hidraw5", EightByte, serial.toStdString(), usbPath.toStdString()};
    QCOMPARE(hidCableMatches(cable, name.toStdString()), found);
}

void TestHidCableName::texts()
{
    QCOMPARE(hidCableDescription({"hidraw3", EightByte, "", "1-2"}),
             std::string("HID serial cable 1a86:e008 at usb 1-2"));
    QCOMPARE(hidCableDescription({"hidraw3", SixtyFourByte, "", ""}),
             std::string("HID serial cable 10c4:ea80"));
    QCOMPARE(hidCableViaText(EightByte), std::string("via HID cable 1a86:e008"));
}

QTEST_APPLESS_MAIN(TestHidCableName)
#include "tst_hid_cable_name.moc"
