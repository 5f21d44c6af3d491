// Keeping a publisher connected, against a peer on loopback that answers each
// connection as the case needs: a broker that knows only MQTT 3.1.1 is spoken
// to in 3.1.1 and that is said once; a refusal is said and tried again; a
// connection dropped soon after it was accepted is a failure, and the next one
// is not said at once; a stop ends the wait before the next attempt at once;
// CONNECT asks for packets no larger than a publisher takes.

#include "net/broker_connection.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QByteArray Accepted5("\x20\x03\x00\x00\x00", 5);
const QByteArray Accepted311("\x20\x02\x00\x00", 4);
const QByteArray NotAuthorized5("\x20\x03\x00\x87\x00", 5);

// MQTT's variable byte integer at `at`, which is moved past it.
std::optional<quint32> variableInteger(const QByteArray& bytes, qsizetype& at)
{
    quint32 value = 0;
    for (int shift = 0; shift < 28 && at < bytes.size(); shift += 7) {
        const auto byte = quint8(bytes[at++]);
        value |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

quint32 bigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// The Maximum Packet Size an MQTT 5 CONNECT asks for, if it does: its
// properties walked one by one, each by the size its identifier gives.
std::optional<quint32> maximumPacketSize(const QByteArray& connect)
{
    qsizetype at = 1;
    if (!variableInteger(connect, at))
        return std::nullopt;
    at += 2 + 4 + 1 + 1 + 2; // "\0\4MQTT", level, flags, keep-alive
    const auto length = variableInteger(connect, at);
    if (!length)
        return std::nullopt;
    const qsizetype end = at + *length;
    while (at < end && end <= connect.size()) {
        const auto id = quint8(connect[at++]);
        switch (id) {
        case 0x27: // Maximum Packet Size
            return bigEndian(connect, at, 4);
        case 0x11: // Session Expiry Interval
            at += 4;
            break;
        case 0x21: // Receive Maximum
        case 0x22: // Topic Alias Maximum
            at += 2;
            break;
        case 0x17: // Request Problem Information
        case 0x19: // Request Response Information
            at += 1;
            break;
        default:
            return std::nullopt; // not one a publisher sends
        }
    }
    return std::nullopt;
}

// Answers each connection with the next CONNACK, then waits for the client to
// close it (or closes it at once, as a broker does after a refusal). Keeps the
// protocol level each CONNECT asked for.
class FakeBroker {
public:
    struct Answer {
        QByteArray connack;
        bool closeAfter = false;
    };

    explicit FakeBroker(std::vector<Answer> answers) : answers_(std::move(answers))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeBroker()
    {
        quit_ = true;
        thread_.join();
        ::close(listener_);
    }

    quint16 port() const { return port_; }
    std::vector<int> levels() const
    {
        std::lock_guard lock(mutex_);
        return levels_;
    }
    // Each CONNECT as it came (one read: they are small).
    std::vector<QByteArray> connects() const
    {
        std::lock_guard lock(mutex_);
        return connects_;
    }

private:
    // Waits for `fd` to be readable, awake for the end of the test.
    bool readable(int fd)
    {
        while (!quit_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        for (const Answer& answer : answers_) {
            if (!readable(listener_))
                return;
            const int client = ::accept(listener_, nullptr, nullptr);
            char connect[512];
            const ssize_t n = readable(client) ? ::read(client, connect, sizeof connect) : 0;
            // Fixed header, remaining length (one byte here), "\0\4MQTT", level.
            if (n >= 9) {
                std::lock_guard lock(mutex_);
                levels_.push_back(connect[8]);
                connects_.emplace_back(connect, int(n));
            }
            ::send(client, answer.connack.constData(), std::size_t(answer.connack.size()),
                   MSG_NOSIGNAL);
            char rest[512];
            while (!answer.closeAfter && readable(client) &&
                   ::read(client, rest, sizeof rest) > 0) {
            }
            ::close(client);
        }
    }

    std::vector<Answer> answers_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> quit_{false};
    mutable std::mutex mutex_;
    std::vector<int> levels_;
    std::vector<QByteArray> connects_;
    std::thread thread_;
};

// Records what the connection says. `serveAnswers`: what each serve() returns
// in turn (true: done, which ends the run); it runs the turn first.
class RecordingUser : public BrokerConnection::User {
public:
    explicit RecordingUser(std::vector<bool> serveAnswers) : serveAnswers_(std::move(serveAnswers))
    {
    }

    bool serve(MqttClient&, const std::function<void()>& turn, QString& why) override
    {
        turn();
        std::lock_guard lock(mutex);
        const bool done = served >= serveAnswers_.size() || serveAnswers_[served];
        ++served;
        if (!done)
            why = QStringLiteral("connection lost");
        return done;
    }
    void connected() override
    {
        std::lock_guard lock(mutex);
        ++connections;
    }
    void unreachable(const QString& why) override
    {
        std::lock_guard lock(mutex);
        unreachables << why;
    }
    void refused(const QString& why) override
    {
        std::lock_guard lock(mutex);
        refusals << why;
    }
    void note(const QString& text) override
    {
        std::lock_guard lock(mutex);
        notes << text;
    }
    void waiting() override {}

    std::mutex mutex;
    std::size_t served = 0;
    int connections = 0;
    QStringList unreachables;
    QStringList refusals;
    QStringList notes;

private:
    std::vector<bool> serveAnswers_;
};

PublisherSettings settingsFor(quint16 port)
{
    PublisherSettings s;
    s.broker.host = QStringLiteral("127.0.0.1");
    s.broker.port = port;
    s.meterId = QStringLiteral("m");
    return s;
}

// Runs the connection on a thread of its own, as the publisher does.
class Runner {
public:
    Runner(const PublisherSettings& settings, RecordingUser& user)
        : settings_(settings), connection_(settings_, QStringLiteral("orvex-test"),
                                           {"orvex/m/status", "offline"}, wake_, stopping_)
    {
        thread_ = std::thread([this, &user] {
            connection_.run(user);
            ended_ = true;
        });
    }
    ~Runner() { stop(); }

    bool ended() const { return ended_; }
    void stop()
    {
        stopping_ = true;
        wake_->wake();
        if (thread_.joinable())
            thread_.join();
    }

private:
    const PublisherSettings settings_;
    const std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    BrokerConnection connection_;
    std::thread thread_;
};

} // namespace

class TestBrokerConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MqttClient::initLibrary(); }
    void onlyMqtt311IsSpokenTo_data();
    void onlyMqtt311IsSpokenTo();
    void connectAsksForSmallPackets();
    void refusalIsSaidAndTriedAgain();
    void connectionDroppedSoonIsAFailure();
    void stopEndsTheWaitForTheNextAttempt();
};

void TestBrokerConnection::onlyMqtt311IsSpokenTo_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::newRow("an MQTT 5 reason code") << QByteArray("\x20\x03\x00\x84\x00", 5);
    QTest::newRow("an MQTT 3.1.1 return code") << QByteArray("\x20\x02\x00\x01", 4);
}

void TestBrokerConnection::onlyMqtt311IsSpokenTo()
{
    QFETCH(QByteArray, refusal);
    FakeBroker broker({{refusal, true}, {Accepted311}});
    RecordingUser user({true});
    Runner runner(settingsFor(broker.port()), user);
    QTRY_VERIFY_WITH_TIMEOUT(runner.ended(), 20000);

    QCOMPARE(broker.levels(), (std::vector<int>{5, 4})); // at once in 3.1.1, no back-off
    QCOMPARE(user.notes, QStringList{QStringLiteral(
                             "the broker speaks MQTT 3.1.1 only: a reading it refuses cannot "
                             "be told from one it took")});
    QCOMPARE(user.served, std::size_t(1));
    QCOMPARE(user.connections, 1);
    QVERIFY(user.refusals.isEmpty());
    QVERIFY(user.unreachables.isEmpty());
}

// A publisher subscribes to nothing: it asks the broker (MQTT 5) to send it no
// packet larger than it takes.
void TestBrokerConnection::connectAsksForSmallPackets()
{
    FakeBroker broker({{Accepted5}});
    RecordingUser user({true});
    Runner runner(settingsFor(broker.port()), user);
    QTRY_VERIFY_WITH_TIMEOUT(runner.ended(), 20000);

    const std::vector<QByteArray> connects = broker.connects();
    QCOMPARE(connects.size(), std::size_t(1));
    QCOMPARE(maximumPacketSize(connects.front()),
             std::optional<quint32>(MqttClient::LargestIncomingPacket));
}

void TestBrokerConnection::refusalIsSaidAndTriedAgain()
{
    FakeBroker broker({{NotAuthorized5, true}, {NotAuthorized5, true}, {Accepted5}});
    RecordingUser user({true});
    Runner runner(settingsFor(broker.port()), user);
    QTRY_VERIFY_WITH_TIMEOUT(runner.ended(), 30000);

    QCOMPARE(user.refusals, QStringList({"not authorized", "not authorized"}));
    QCOMPARE(broker.levels(), (std::vector<int>{5, 5, 5})); // a refusal is no reason to go back
    QCOMPARE(user.served, std::size_t(1));
    QVERIFY(user.notes.isEmpty());
}

// The first connection is said at once; it ends soon after it was accepted,
// which is a failure, so the second is not said before it has held a while.
void TestBrokerConnection::connectionDroppedSoonIsAFailure()
{
    FakeBroker broker({{Accepted5}, {Accepted5}});
    RecordingUser user({false, true});
    Runner runner(settingsFor(broker.port()), user);
    QTRY_VERIFY_WITH_TIMEOUT(runner.ended(), 30000);

    QCOMPARE(user.served, std::size_t(2));
    QCOMPARE(user.unreachables,
             QStringList{"connection lost soon after the broker accepted the connection"});
    QCOMPARE(user.connections, 1);
}

void TestBrokerConnection::stopEndsTheWaitForTheNextAttempt()
{
    // A port nobody listens on: refused at once, then a minute's wait.
    quint16 port = 0;
    {
        FakeBroker closed({});
        port = closed.port();
    }
    PublisherSettings settings = settingsFor(port);
    settings.firstRetry = 60s;
    RecordingUser user({});
    Runner runner(settings, user);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard lock(user.mutex);
            return !user.unreachables.isEmpty();
        }(),
        20000);
    QElapsedTimer took;
    took.start();
    runner.stop();
    // The bound is a second; a loaded machine gets room, far below the minute.
    QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(user.served, std::size_t(0));
}

QTEST_GUILESS_MAIN(TestBrokerConnection)
#include "tst_broker_connection.moc"
