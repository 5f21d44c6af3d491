// HID serial cables found in a folder laid out as sysfs lays out hidraw nodes:
// only cables of known bridges on USB, with their serial number and USB port,
// listed as ports, and a stable name that finds the cable on its new node after
// a replug.

#include "link/hid_cable_discovery.h"

#include "fake_hidraw_tree.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fake_hidraw_tree;

namespace {

constexpr UsbId EightByte{0x1a86, 0xe008};
constexpr UsbId SecondEightByte{0x04fa, 0x2490};
constexpr UsbId SixtyFourByte{0x10c4, 0xea80};
constexpr UsbId Keyboard{0x046d, 0xc31c};

} // namespace

class TestHidCableDiscovery : public QObject {
    Q_OBJECT

private slots:
    void listsKnownCablesOnly();
    void portsEntries();
    void stableNameFollowsReplug();
    void nodeNamesNeedNoLookup();
    void missingFolderListsNothing();
};

void TestHidCableDiscovery::listsKnownCablesOnly()
{
    QTemporaryDir root;
    QVERIFY(addCable(root.path(), "hidraw10", EightByte, "S1", "1-2"));
    QVERIFY(addCable(root.path(), "hidraw2", SixtyFourByte, "", "3-1.4"));
    QVERIFY(addCable(root.path(), "hidraw0", Keyboard, "", "1-1"));
    QVERIFY(addCable(root.path(), "hidraw4", SecondEightByte, "", "2-1"));
    QVERIFY(addCable(root.path(), "hidraw5", EightByte, "", "2-2", /*bus=*/5)); // not on USB

    const std::vector<HidCableIdentity> cables = findHidCables(classDir(root.path()).toStdString());
    const std::vector<HidCableIdentity> expected{
        {"hidraw2", SixtyFourByte, "", "3-1.4"},
        {"hidraw4", SecondEightByte, "", "2-1"},
        {"hidraw10", EightByte, "S1", "1-2"},
    };
    QCOMPARE(cables.size(), expected.size());
    for (std::size_t i = 0; i < cables.size(); ++i)
        QVERIFY2(cables[i] == expected[i], cables[i].node.c_str());
}

void TestHidCableDiscovery::portsEntries()
{
    QTemporaryDir root;
    QVERIFY(addCable(root.path(), "hidraw3", EightByte, "", "1-2"));
    QVERIFY(addCable(root.path(), "hidraw7", SixtyFourByte, "0042", "1-3"));
    const std::vector<SerialPortEntry> ports = hidCablePorts(classDir(root.path()).toStdString());
    QCOMPARE(ports.size(), std::size_t(2));
    QCOMPARE(ports[0], (SerialPortEntry{"hidraw3", "/dev/hidraw3", "hid:usb-1-2",
                                        "HID serial cable 1a86:e008 at usb 1-2"}));
    QCOMPARE(ports[1], (SerialPortEntry{"hidraw7", "/dev/hidraw7", "hid:10c4:ea80:0042",
                                        "HID serial cable 10c4:ea80 at usb 1-3"}));
}

void TestHidCableDiscovery::stableNameFollowsReplug()
{
    QTemporaryDir root;
    const std::string dir = classDir(root.path()).toStdString();
    QVERIFY(addCable(root.path(), "hidraw3", EightByte, "", "1-2"));
    QVERIFY(addCable(root.path(), "hidraw4", SixtyFourByte, "AB1", "1-3"));
    QCOMPARE(hidCableDevicePath("hid:usb-1-2", dir), std::string("/dev/hidraw3"));
    QCOMPARE(hidCableDevicePath("hid:10c4:ea80:AB1", dir), std::string("/dev/hidraw4"));

    // Both unplugged: neither name leads anywhere.
    removeCable(root.path(), "hidraw3");
    removeCable(root.path(), "hidraw4");
    QCOMPARE(hidCableDevicePath("hid:usb-1-2", dir), std::string());
    QCOMPARE(hidCableDevicePath("hid:10c4:ea80:AB1", dir), std::string());

    // Back on other nodes; the one with a serial number on another USB port too.
    QVERIFY(addCable(root.path(), "hidraw6", EightByte, "", "1-2"));
    QVERIFY(addCable(root.path(), "hidraw5", SixtyFourByte, "AB1", "1-4"));
    QCOMPARE(hidCableDevicePath("hid:usb-1-2", dir), std::string("/dev/hidraw6"));
    QCOMPARE(hidCableDevicePath("hid:10c4:ea80:AB1", dir), std::string("/dev/hidraw5"));
    // A bare port name is made a path under /dev before it is opened.
    QCOMPARE(hidCableDevicePath("/dev/hid:10c4:ea80:AB1", dir), std::string("/dev/hidraw5"));
    QCOMPARE(hidCableDevicePath("hid:usb-1-3", dir), std::string());
}

void TestHidCableDiscovery::nodeNamesNeedNoLookup()
{
    QCOMPARE(hidCableDevicePath("hidraw9", "/nonexistent"), std::string("/dev/hidraw9"));
    QCOMPARE(hidCableDevicePath("/dev/hidraw9", "/nonexistent"), std::string("/dev/hidraw9"));
    QCOMPARE(hidCableDevicePath("ttyUSB0", "/nonexistent"), std::string());
}

void TestHidCableDiscovery::missingFolderListsNothing()
{
    QVERIFY(findHidCables("/nonexistent/sys/class/hidraw").empty());
    QVERIFY(!hidCableAt("hidraw0", "/nonexistent/sys/class/hidraw"));
}

QTEST_GUILESS_MAIN(TestHidCableDiscovery)
#include "tst_hid_cable_discovery.moc"
