// "tcp://HOST:PORT" read into a host and a port, and everything else refused.

#include "core/ports/network_port_address.h"

#include <QtTest>

class TestNetworkPortAddress : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
};

void TestNetworkPortAddress::parses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");

    QTest::newRow("IPv4") << "tcp://192.168.1.20:4001" << true << "192.168.1.20" << 4001;
    QTest::newRow("a name") << "tcp://bench-pi.lan:2000" << true << "bench-pi.lan" << 2000;
    QTest::newRow("IPv6 in brackets") << "tcp://[::1]:4001" << true << "::1" << 4001;
    QTest::newRow("IPv6 with a zone") << "tcp://[fe80::1%eth0]:23" << true << "fe80::1%eth0" << 23;
    QTest::newRow("the highest port") << "tcp://h:65535" << true << "h" << 65535;
    QTest::newRow("no port") << "tcp://host" << true << "" << 0;
    QTest::newRow("an empty port") << "tcp://host:" << true << "" << 0;
    QTest::newRow("port 0") << "tcp://host:0" << true << "" << 0;
    QTest::newRow("port too high") << "tcp://host:65536" << true << "" << 0;
    QTest::newRow("a port of many digits") << "tcp://host:0000004001" << true << "" << 0;
    QTest::newRow("a port with a sign") << "tcp://host:+4001" << true << "" << 0;
    QTest::newRow("no host") << "tcp://:4001" << true << "" << 0;
    QTest::newRow("IPv6 without brackets") << "tcp://::1:4001" << true << "" << 0;
    QTest::newRow("empty brackets") << "tcp://[]:4001" << true << "" << 0;
    QTest::newRow("brackets not closed") << "tcp://[::1:4001" << true << "" << 0;
    QTest::newRow("brackets without a port") << "tcp://[::1]" << true << "" << 0;
    QTest::newRow("a path after the port") << "tcp://host:4001/ttyS0" << true << "" << 0;
    QTest::newRow("spaces") << "tcp://my host:4001" << true << "" << 0;
    QTest::newRow("a serial device") << "/dev/ttyUSB0" << false << "" << 0;
    QTest::newRow("another scheme") << "udp://host:4001" << false << "" << 0;
    QTest::newRow("upper case scheme") << "TCP://host:4001" << false << "" << 0;
}

void TestNetworkPortAddress::parses()
{
    QFETCH(QString, name);
    QFETCH(bool, network);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::string text = name.toStdString();
    QCOMPARE(isNetworkPortName(text), network);
    const std::optional<NetworkPortAddress> address = parseNetworkPortAddress(text);
    if (host.isEmpty()) {
        QVERIFY(!address);
        return;
    }
    QVERIFY(address);
    QCOMPARE(QString::fromStdString(address->host), host);
    QCOMPARE(int(address->port), port);
}

QTEST_GUILESS_MAIN(TestNetworkPortAddress)
#include "tst_network_port_address.moc"
