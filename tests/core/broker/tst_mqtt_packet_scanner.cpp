// What a broker sends, packet by packet: a stream of small packets passes, one
// that announces more than the bound (or a length MQTT cannot have) is refused
// at its header, however the stream is cut into reads.

#include "core/broker/mqtt_packet_scanner.h"

#include <QtTest>

class TestMqttPacketScanner : public QObject {
    Q_OBJECT

private slots:
    void refusesAPacketLargerThanTheBound_data();
    void refusesAPacketLargerThanTheBound();
    void staysRefused();
};

void TestMqttPacketScanner::refusesAPacketLargerThanTheBound_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<uint>("largest");
    QTest::addColumn<bool>("taken");

    const QByteArray connack = QByteArray::fromHex("2003000000");
    const QByteArray puback = QByteArray::fromHex("40020001");
    const QByteArray pingresp = QByteArray::fromHex("d000");
    QTest::newRow("connack, acknowledgements, ping")
        << connack + puback + puback + pingresp << 4096u << true;
    QTest::newRow("a refusal with a reason string")
        << connack + QByteArray::fromHex("400d000187091f00066e6f2061636c") << 4096u << true;
    // 268,435,455 bytes announced, and the start of them.
    QTest::newRow("the largest size MQTT allows")
        << connack + QByteArray::fromHex("30ffffff7f") + QByteArray(64, 'x') << 4096u << false;
    // 2 + 126 = 128 bytes in all; then 2 + 127 = 129.
    QTest::newRow("exactly the bound")
        << QByteArray::fromHex("307e") + QByteArray(126, 'x') << 128u << true;
    QTest::newRow("a byte over the bound")
        << QByteArray::fromHex("307f") + QByteArray(127, 'x') << 128u << false;
    // 3 + 128: the length takes two bytes, which count too.
    QTest::newRow("a two-byte length over the bound")
        << QByteArray::fromHex("308001") + QByteArray(128, 'x') << 130u << false;
    QTest::newRow("a body that looks like a header is skipped")
        << QByteArray::fromHex("3005") + QByteArray::fromHex("30ffffff7f") + puback << 4096u
        << true;
    QTest::newRow("a fifth length byte")
        << QByteArray::fromHex("30ffffffff01") << 0xFFFFFFFFu << false;
}

void TestMqttPacketScanner::refusesAPacketLargerThanTheBound()
{
    QFETCH(QByteArray, stream);
    QFETCH(uint, largest);
    QFETCH(bool, taken);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.constData());
    // Whole, a byte at a time, and in reads of three.
    for (const qsizetype chunk : {stream.size(), qsizetype(1), qsizetype(3)}) {
        MqttPacketScanner scanner(largest);
        bool ok = true;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            ok = scanner.take(bytes + at, std::size_t(std::min(chunk, stream.size() - at)));
        QVERIFY2(ok == taken, qPrintable(QStringLiteral("in reads of %1").arg(chunk)));
    }
}

void TestMqttPacketScanner::staysRefused()
{
    MqttPacketScanner scanner(4096);
    const QByteArray large = QByteArray::fromHex("30ffffff7f");
    QVERIFY(!scanner.take(reinterpret_cast<const unsigned char*>(large.constData()),
                          std::size_t(large.size())));
    const QByteArray puback = QByteArray::fromHex("40020001");
    QVERIFY(!scanner.take(reinterpret_cast<const unsigned char*>(puback.constData()),
                          std::size_t(puback.size())));
}

QTEST_GUILESS_MAIN(TestMqttPacketScanner)
#include "tst_mqtt_packet_scanner.moc"
