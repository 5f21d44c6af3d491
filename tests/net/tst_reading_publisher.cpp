// The publisher against a real broker on loopback: readings arrive in order as
// the JSON lines orvex-record writes (with the base-unit fields), discovery and
// status are retained, a broker stopped for seconds loses nothing, and a full
// queue drops the oldest and says how many.

#include "broker_rig.h"
#include "core/broker/broker_topics.h"
#include "core/record/record_row.h"
#include "net/reading_publisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

MeterReading readingFor(std::uint64_t index)
{
    // Three functions of two quantities (an autorange into mV), an overload now and then.
    const ModeIndex mode = index % 10 < 5   ? Mode::DcVolt
                           : index % 10 < 7 ? Mode::DcMillivolt
                                            : Mode::Kiloohm;
    const double value = index % 13 == 5 ? OverloadValue : double(index % 1000) / 100.0;
    return {value, 2, mode};
}

LocalTime timeFor(std::uint64_t index)
{
    LocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = std::uint16_t(index / 120 % 60);
    t.second = std::uint16_t(index / 2 % 60);
    t.milliseconds = std::uint16_t(index % 2 * 500);
    t.utcOffsetSeconds = 3600;
    return t;
}

QString payloadFor(std::uint64_t index)
{
    return QString::fromUtf8(readingPayload(timeFor(index), index, readingFor(index)));
}

PublisherSettings settingsFor(const TestBroker& broker, const QString& meter)
{
    PublisherSettings s;
    s.broker.host = QStringLiteral("127.0.0.1");
    s.broker.port = broker.port();
    s.meterId = meter;
    return s;
}

qint64 indexOf(const QString& payload)
{
    return QJsonDocument::fromJson(payload.toUtf8()).object().value("index").toInteger(-1);
}

} // namespace

class TestReadingPublisher : public QObject {
    Q_OBJECT

private slots:
    void readingsArriveInOrderAsJsonLines();
    void brokerStoppedAWhileLosesNothing();
    void fullQueueDropsTheOldestAndCounts();
    void readingsTheBrokerRefusesAreCountedNotDelivered();
    void stopDoesNotWaitForANameLookup();
    void floodingPeerIsCutOffBeforeItCostsMemory_data();
    void floodingPeerIsCutOffBeforeItCostsMemory();
};

void TestReadingPublisher::readingsArriveInOrderAsJsonLines()
{
    TestBroker broker;
    QVERIFY(broker.start());
    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/m1/#")));

    ReadingPublisher publisher(settingsFor(broker, QStringLiteral("m1")));
    QSignalSpy connected(&publisher, &ReadingPublisher::connected);
    publisher.start();
    constexpr int Count = 300;
    for (int i = 0; i < Count; ++i)
        publisher.publishReading(readingFor(i), i, timeFor(i));
    publisher.setLineState(QStringLiteral("meter disconnected: input/output error"));

    const QString topic = QStringLiteral("orvex/m1/reading");
    QVERIFY2(sub.waitFor([&] { return sub.payloads(topic).size() >= Count; }, 20000),
             qPrintable(QString::number(sub.payloads(topic).size())));
    QCOMPARE(connected.size(), 1);
    const QStringList got = sub.payloads(topic);
    QCOMPARE(got.size(), Count); // no duplicates on a steady connection
    for (int i = 0; i < Count; ++i)
        QCOMPARE(got[i], payloadFor(i));

    // One sensor per quantity seen, retained, V and mV on one; the status says
    // online and the line.
    QTRY_VERIFY_WITH_TIMEOUT(!sub.payloads(QStringLiteral("orvex/m1/status")).isEmpty(), 5000);
    QStringList discovery = broker.retained(QStringLiteral("homeassistant/#"));
    discovery.sort();
    QCOMPARE(discovery.size(), 2);
    QVERIFY(
        discovery[0].startsWith(discoveryTopic(QStringLiteral("m1"), Quantity::DcVoltage) + ' '));
    QVERIFY(
        discovery[1].startsWith(discoveryTopic(QStringLiteral("m1"), Quantity::Resistance) + ' '));
    const QStringList status = broker.retained(QStringLiteral("orvex/m1/status"));
    QCOMPARE(status.size(), 1);
    const QJsonObject online = QJsonDocument::fromJson(status[0].section(' ', 1).toUtf8()).object();
    QCOMPARE(online.value("state").toString(), QStringLiteral("online"));
    QCOMPARE(online.value("line").toString(),
             QStringLiteral("meter disconnected: input/output error"));

    // An orderly stop leaves "offline" retained, and nothing unpublished.
    publisher.stop();
    QCOMPARE(publisher.notPublished(), std::uint64_t(0));
    const QStringList after = broker.retained(QStringLiteral("orvex/m1/status"));
    QCOMPARE(after.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(after[0].section(' ', 1).toUtf8())
                 .object()
                 .value("state")
                 .toString(),
             QStringLiteral("offline"));
}

// Readings keep coming at 20 a second while the broker is away for 10 s; every
// one arrives, in order, once it is back. A resend after the reconnect may repeat
// a reading the broker had before (QoS 1), never skip or reorder one.
void TestReadingPublisher::brokerStoppedAWhileLosesNothing()
{
    TestBroker broker;
    QVERIFY(broker.start());
    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/m2/reading"), true));

    PublisherSettings settings = settingsFor(broker, QStringLiteral("m2"));
    ReadingPublisher publisher(settings);
    QSignalSpy connected(&publisher, &ReadingPublisher::connected);
    QSignalSpy unreachable(&publisher, &ReadingPublisher::unreachable);
    publisher.start();

    std::uint64_t next = 0;
    qint64 slowestPublishNs = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, this, [&] {
        QElapsedTimer took;
        took.start();
        publisher.publishReading(readingFor(next), next, timeFor(next));
        slowestPublishNs = std::max(slowestPublishNs, took.nsecsElapsed());
        ++next;
    });
    feed.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(next >= 40, 10000);

    broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!unreachable.isEmpty(), 10000);
    const std::uint64_t whenStopped = next;
    // Recording goes on at its pace while the broker is away.
    QTRY_VERIFY_WITH_TIMEOUT(next >= whenStopped + 150, 30000);
    QVERIFY(broker.resume());
    QTRY_VERIFY_WITH_TIMEOUT(connected.size() >= 2, 40000);
    // Caught up with the feed, which still runs.
    const std::uint64_t whenBack = next;
    QTRY_VERIFY_WITH_TIMEOUT(next >= whenBack + 10 && publisher.queued() < 10, 30000);
    feed.stop();
    const std::uint64_t total = next;

    // The subscriber reconnects on its own; its session kept what came meanwhile.
    QVERIFY2(sub.waitFor(
                 [&] {
                     const QStringList got = sub.payloads(QStringLiteral("orvex/m2/reading"));
                     return !got.isEmpty() && indexOf(got.last()) == qint64(total - 1);
                 },
                 40000),
             qPrintable(sub.lines().join('\n').right(400)));
    const QStringList got = sub.payloads(QStringLiteral("orvex/m2/reading"));
    std::uint64_t expected = 0; // the next index never seen
    int duplicates = 0;
    for (const QString& payload : got) {
        const qint64 index = indexOf(payload);
        QVERIFY2(
            index >= 0 && std::uint64_t(index) <= expected,
            qPrintable(QStringLiteral("index %1 while expecting %2").arg(index).arg(expected)));
        QCOMPARE(payload, payloadFor(std::uint64_t(index)));
        if (std::uint64_t(index) == expected)
            ++expected;
        else
            ++duplicates;
    }
    QCOMPARE(expected, total);
    QVERIFY2(duplicates <= 64, qPrintable(QString::number(duplicates))); // one window at most
    QCOMPARE(publisher.notPublished(), std::uint64_t(0));
    // Handing a reading over never waited for the network: a wait would last a
    // connect attempt or a back-off (seconds); a busy machine's pauses stay far below.
    QVERIFY2(slowestPublishNs < 1'000'000'000, qPrintable(QString::number(slowestPublishNs)));
}

// An ACL that lets the publisher say its status but not its readings: MQTT 5's
// answer to each publish says no, and each refused reading is counted as not
// published and said, never taken for delivered.
void TestReadingPublisher::readingsTheBrokerRefusesAreCountedNotDelivered()
{
    TestBroker broker;
    BrokerOptions options;
    options.user = QStringLiteral("lab");
    options.password = QStringLiteral("s3cret");
    options.acl =
        QStringLiteral("user lab\ntopic write orvex/+/status\ntopic write homeassistant/#\n");
    QVERIFY(broker.start(options));

    PublisherSettings settings = settingsFor(broker, QStringLiteral("m7"));
    settings.broker.user = options.user;
    settings.password = options.password;
    ReadingPublisher publisher(settings);
    QSignalSpy connected(&publisher, &ReadingPublisher::connected);
    QSignalSpy unreachable(&publisher, &ReadingPublisher::unreachable);
    QSignalSpy refused(&publisher, &ReadingPublisher::publishRefused);
    publisher.start();
    constexpr int Count = 9;
    for (int i = 0; i < Count; ++i)
        publisher.publishReading(readingFor(i), i, timeFor(i));
    QTRY_COMPARE_WITH_TIMEOUT(publisher.notPublished(), std::uint64_t(Count), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 5000);
    QCOMPARE(refused.first().at(0).toString(), QStringLiteral("orvex/m7/reading"));
    QCOMPARE(refused.first().at(1).toString(), QStringLiteral("not authorized"));
    QCOMPARE(connected.size(), 1);
    QVERIFY2(
        unreachable.isEmpty(),
        qPrintable(unreachable.isEmpty() ? QString() : unreachable.first().first().toString()));
    QCOMPARE(publisher.queued(), std::size_t(0));
}

void TestReadingPublisher::fullQueueDropsTheOldestAndCounts()
{
    TestBroker broker;
    QVERIFY(broker.start());
    broker.stop(); // its port, with nothing listening yet

    PublisherSettings settings = settingsFor(broker, QStringLiteral("m3"));
    settings.queueCapacity = 5;
    ReadingPublisher publisher(settings);
    QSignalSpy unreachable(&publisher, &ReadingPublisher::unreachable);
    QSignalSpy dropped(&publisher, &ReadingPublisher::readingsDropped);
    publisher.start();
    QTRY_VERIFY_WITH_TIMEOUT(!unreachable.isEmpty(), 10000);
    QVERIFY(unreachable.first().first().toString().contains(QStringLiteral("refused")));
    for (int i = 0; i < 20; ++i)
        publisher.publishReading(readingFor(i), i, timeFor(i));
    QCOMPARE(publisher.queued(), std::size_t(5));
    QCOMPARE(publisher.notPublished(), std::uint64_t(15));

    QVERIFY(broker.resume());
    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/m3/reading")));
    // The retained status shows the publisher is back before the readings flow.
    QTRY_VERIFY_WITH_TIMEOUT(sub.payloads(QStringLiteral("orvex/m3/reading")).size() >= 5, 40000);
    const QStringList got = sub.payloads(QStringLiteral("orvex/m3/reading"));
    QCOMPARE(got.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(got[i], payloadFor(15 + i)); // the newest five
    QVERIFY(!dropped.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(dropped.last().first().toULongLong(), 15ull, 5000);
}

// A name lookup that takes 8 s (a dead DNS server) neither holds stop() nor
// leaves anything behind that reports to a publisher already gone.
void TestReadingPublisher::stopDoesNotWaitForANameLookup()
{
    PublisherSettings settings;
    settings.broker.host = QStringLiteral("broker.lab.example");
    settings.meterId = QStringLiteral("m4");
    // Shared: the lookup outlives the test function.
    const auto asked = std::make_shared<std::atomic<bool>>(false);
    settings.resolve = [asked](const QString&, QString& error) {
        *asked = true;
        std::this_thread::sleep_for(8s);
        error = QStringLiteral("timed out");
        return QStringList();
    };
    auto publisher = std::make_unique<ReadingPublisher>(settings);
    QSignalSpy finished(publisher.get(), &ReadingPublisher::finished);
    publisher->start();
    QTRY_VERIFY_WITH_TIMEOUT(asked->load(), 5000);
    for (int i = 0; i < 3; ++i)
        publisher->publishReading(readingFor(i), i, timeFor(i));
    QElapsedTimer took;
    took.start();
    publisher->stop(2000ms);
    // The bound is a second; a loaded machine gets room.
    QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(publisher->notPublished(), std::uint64_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished.first().first().toULongLong(), 3ull);
    publisher.reset(); // gone before the lookup ends
}

namespace {

// This process's resident memory, in KB.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// A peer at the broker's address accepts the connection and then sends as fast
// as loopback goes: a packet announcing the largest size MQTT allows (256 MB),
// or endless small packets, each one valid. The publisher drops the connection
// and says why before the bytes cost memory.
void TestReadingPublisher::floodingPeerIsCutOffBeforeItCostsMemory_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("repeated");
    QTest::newRow("a packet of 256 MB") << QByteArray::fromHex("30ffffff7f") << QByteArray(64, 'x');
    QTest::newRow("endless ping answers")
        << QByteArray() << QByteArray::fromHex("d000").repeated(32);
}

void TestReadingPublisher::floodingPeerIsCutOffBeforeItCostsMemory()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, repeated);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::atomic<long long> sent{0};
    std::thread peer([listener, &sent, packet, repeated] {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        char connect[512];
        if (::read(client, connect, sizeof connect) <= 0) {
            ::close(client);
            return;
        }
        // CONNACK (MQTT 5, accepted, no properties), then the flood.
        const char connack[] = {0x20, 0x03, 0x00, 0x00, 0x00};
        ::send(client, connack, sizeof connack, MSG_NOSIGNAL);
        ::send(client, packet.constData(), std::size_t(packet.size()), MSG_NOSIGNAL);
        const QByteArray chunk = repeated.repeated(64 * 1024 / repeated.size());
        while (sent < 300LL * 1024 * 1024) {
            const ssize_t n =
                ::send(client, chunk.constData(), std::size_t(chunk.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(client);
    });

    PublisherSettings settings;
    settings.broker.host = QStringLiteral("127.0.0.1");
    settings.broker.port = ntohs(address.sin_port);
    settings.meterId = QStringLiteral("m5");
    settings.firstRetry = 60s; // one connection is enough
    const long before = residentKb();
    ReadingPublisher publisher(settings);
    QSignalSpy unreachable(&publisher, &ReadingPublisher::unreachable);
    publisher.start();
    QTRY_VERIFY_WITH_TIMEOUT(!unreachable.isEmpty(), 20000);
    const QString why = unreachable.first().first().toString();
    QVERIFY2(why.contains(QStringLiteral("a publisher is due")), qPrintable(why));
    const long after = residentKb();
    publisher.stop(0ms);
    peer.join();
    ::close(listener);
    // Far from the 256 MB announced, or the 300 MB the peer would send.
    QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("%1 KB -> %2 KB, %3 bytes sent")
                                                        .arg(before)
                                                        .arg(after)
                                                        .arg(sent.load())));
}

QTEST_GUILESS_MAIN(TestReadingPublisher)
#include "tst_reading_publisher.moc"
