// The ports plugged in and pulled out, as inotify says them: files and links
// made, renamed and removed in a folder of the test's own in place of /dev.

#include "link/device_watcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = DeviceChange::Kind;
Q_DECLARE_METATYPE(std::vector<DeviceChange>)

namespace {

bool makeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The changes said once the watcher's descriptor is readable (5 s at most).
std::vector<DeviceChange> changesOf(DeviceWatcher& watcher)
{
    pollfd fd{watcher.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 5000) != 1)
        return {};
    return watcher.readChanges();
}

} // namespace

class TestDeviceWatcher : public QObject {
    Q_OBJECT

private slots:
    void portNames_data();
    void portNames();
    void portsThereAtTheStart();
    void changesAsTheyHappen();
    void nothingToSayIsNotReadable();
    void aMissingFolderCannotBeWatched();
};

void TestDeviceWatcher::portNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plugged");
    QTest::newRow("USB serial adapter") << "ttyUSB0" << true;
    QTest::newRow("USB modem-class adapter") << "ttyACM12" << true;
    QTest::newRow("HID cable") << "hidraw3" << true;
    QTest::newRow("built-in port") << "ttyS0" << false;
    QTest::newRow("virtual terminal") << "tty5" << false;
    QTest::newRow("no number") << "ttyUSB" << false;
    QTest::newRow("something after the number") << "ttyUSB0.new" << false;
    QTest::newRow("something before") << "usb-ttyUSB0" << false;
    QTest::newRow("HID class node") << "hiddev0" << false;
}

void TestDeviceWatcher::portNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plugged);
    QCOMPARE(DeviceWatcher::isPluggedPortName(name), plugged);
}

void TestDeviceWatcher::portsThereAtTheStart()
{
    QTemporaryDir dev;
    QVERIFY(makeFile(dev.filePath("ttyUSB1")));
    QVERIFY(makeFile(dev.filePath("ttyS0")));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), dev.filePath("hidraw2"))); // dangling
    DeviceWatcher watcher(dev.path());
    std::error_code error;
    QVERIFY2(watcher.open(error), error.message().c_str());
    QCOMPARE(watcher.present(), (QStringList{"hidraw2", "ttyUSB1"}));
    QCOMPARE(watcher.pathOf("ttyUSB1"), dev.filePath("ttyUSB1"));
}

void TestDeviceWatcher::changesAsTheyHappen()
{
    QTemporaryDir dev;
    QVERIFY(makeFile(dev.filePath("ttyUSB1")));
    DeviceWatcher watcher(dev.path());
    std::error_code error;
    QVERIFY2(watcher.open(error), error.message().c_str());

    // Made: a node, a link (as a test plugs a meter in), and names that are no ports.
    QVERIFY(makeFile(dev.filePath("ttyACM0")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), dev.filePath("hidraw5")));
    QVERIFY(makeFile(dev.filePath("ttyS3")));
    QVERIFY(makeFile(dev.filePath("other")));
    QCOMPARE(changesOf(watcher),
             (std::vector<DeviceChange>{{Kind::Appeared, "ttyACM0"}, {Kind::Appeared, "hidraw5"}}));
    QCOMPARE(watcher.present(), (QStringList{"hidraw5", "ttyACM0", "ttyUSB1"}));

    // udev giving access to a node a moment after it appeared.
    QVERIFY(::chmod(dev.filePath("ttyUSB1").toLocal8Bit().constData(), 0600) == 0);
    QCOMPARE(changesOf(watcher), (std::vector<DeviceChange>{{Kind::Changed, "ttyUSB1"}}));

    // Removed, and a link put in place by a rename (as udev re-points a link).
    QVERIFY(QFile::remove(dev.filePath("ttyACM0")));
    QVERIFY(QFile::remove(dev.filePath("other")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), dev.filePath("ttyUSB7.new")));
    QVERIFY(::rename(dev.filePath("ttyUSB7.new").toLocal8Bit().constData(),
                     dev.filePath("ttyUSB7").toLocal8Bit().constData()) == 0);
    QVERIFY(::rename(dev.filePath("hidraw5").toLocal8Bit().constData(),
                     dev.filePath("gone").toLocal8Bit().constData()) == 0);
    QCOMPARE(changesOf(watcher), (std::vector<DeviceChange>{{Kind::Disappeared, "ttyACM0"},
                                                            {Kind::Appeared, "ttyUSB7"},
                                                            {Kind::Disappeared, "hidraw5"}}));
    QCOMPARE(watcher.present(), (QStringList{"ttyUSB1", "ttyUSB7"}));

    // Put back: said again.
    QVERIFY(makeFile(dev.filePath("ttyACM0")));
    QCOMPARE(changesOf(watcher), (std::vector<DeviceChange>{{Kind::Appeared, "ttyACM0"}}));
}

// Changes to names that are no ports wake nobody for long: the descriptor is read
// empty, and nothing is said.
void TestDeviceWatcher::nothingToSayIsNotReadable()
{
    QTemporaryDir dev;
    DeviceWatcher watcher(dev.path());
    std::error_code error;
    QVERIFY(watcher.open(error));
    pollfd fd{watcher.fd(), POLLIN, 0};
    QCOMPARE(::poll(&fd, 1, 0), 0);
    QVERIFY(watcher.readChanges().empty());
    QVERIFY(makeFile(dev.filePath("ttyS1")));
    QVERIFY(watcher.readChanges().empty());
    QCOMPARE(::poll(&fd, 1, 0), 0);
}

void TestDeviceWatcher::aMissingFolderCannotBeWatched()
{
    QTemporaryDir dev;
    DeviceWatcher watcher(dev.filePath("missing"));
    std::error_code error;
    QVERIFY(!watcher.open(error));
    QCOMPARE(error, std::errc::no_such_file_or_directory);
    QCOMPARE(watcher.fd(), -1);
}

QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "tst_device_watcher.moc"
