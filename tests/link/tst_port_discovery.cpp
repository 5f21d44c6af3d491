// The stable /dev/serial/by-id name of a port, found on a fixture directory of
// links laid out as udev lays them.

#include "link/port_discovery.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPortDiscovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stableName_data();
    void stableName();
    void noByIdDirectory();

private:
    QTemporaryDir root_;
    QString byId_;
    QString path(const QString& name) const { return root_.filePath(name); }
};

void TestPortDiscovery::initTestCase()
{
    QVERIFY(root_.isValid());
    // Device nodes stand-ins, and by-id links to them as udev makes them: relative.
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyS0"}) {
        QFile file(path(QString::fromLatin1(node)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("serial/by-id")));
    byId_ = path(QStringLiteral("serial/by-id"));
    const auto link = [this](const QString& target, const QString& name) {
        return QFile::link(target, byId_ + QLatin1Char('/') + name);
    };
    QVERIFY(link(QStringLiteral("../../ttyUSB1"),
                 QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0")));
    QVERIFY(
        link(QStringLiteral("../../ttyUSB0"), QStringLiteral("usb-Prolific_PL2303-if00-port0")));
    QVERIFY(link(path(QStringLiteral("ttyUSB10")), QStringLiteral("usb-CH340_serial-if00-port0")));
    // Two links to one device (a second interface name): the first by name wins.
    QVERIFY(link(QStringLiteral("../../ttyUSB10"), QStringLiteral("usb-CH340_serial-if00")));
    QVERIFY(link(QStringLiteral("../../ttyGONE"), QStringLiteral("usb-unplugged-if00-port0")));
}

void TestPortDiscovery::stableName_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("byIdName");
    QTest::newRow("relative link, not in name order of devices")
        << "ttyUSB1"
        << "usb-FTDI_FT232R_A50285BI-if00-port0";
    QTest::newRow("another adapter") << "ttyUSB0"
                                     << "usb-Prolific_PL2303-if00-port0";
    QTest::newRow("two links: first by name") << "ttyUSB10"
                                              << "usb-CH340_serial-if00";
    QTest::newRow("a port with no link") << "ttyS0"
                                         << "";
    QTest::newRow("a device that is not there") << "ttyGONE"
                                                << "";
}

void TestPortDiscovery::stableName()
{
    QFETCH(QString, device);
    QFETCH(QString, byIdName);
    const QString expected = byIdName.isEmpty() ? QString() : byId_ + QLatin1Char('/') + byIdName;
    QCOMPARE(stableNameFor(path(device), byId_), expected);
}

void TestPortDiscovery::noByIdDirectory()
{
    // Machines without USB adapters have no by-id directory at all.
    QCOMPARE(stableNameFor(path(QStringLiteral("ttyUSB0")), path(QStringLiteral("nothing-here"))),
             QString());
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_port_discovery.moc"
