// The relay between the client library and the broker, on a real loopback TCP
// connection: bytes pass both ways unchanged; the broker's close reaches the
// library after its last bytes; the library is given no byte past the limit,
// and on a plain link nothing of a packet announced too large; a connection
// that cannot be made says why.

#include "net/broker_relay.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

constexpr std::uint64_t NoLimit = 1 << 20;
constexpr std::uint32_t LargestPacket = 4096;

// A loopback connection as the library makes it (non-blocking, connecting)
// with the relay attached, and the broker's end of it.
class Link {
public:
    explicit Link(std::optional<std::uint32_t> largestPacket, bool listening = true)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        if (listening) {
            ::listen(listener_, 1);
        } else {
            ::close(listener_); // nobody there: the port refuses
            listener_ = -1;
        }
        library = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(library, reinterpret_cast<sockaddr*>(&address), sizeof address);
        attached = relay.attach(library, largestPacket);
        if (listening)
            broker = ::accept(listener_, nullptr, nullptr);
    }
    ~Link()
    {
        for (const int fd : {library, broker, listener_})
            if (fd >= 0)
                ::close(fd);
    }

    // Pumps until `done` holds or the state is past Open; false on a timeout.
    template <typename Done> bool pumpUntil(std::uint64_t limit, Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            pollfd fds[2];
            relay.prepare(fds[0], fds[1]);
            ::poll(fds, 2, 10);
            const BrokerRelay::State state = relay.pump(limit);
            if (done() ||
                (state != BrokerRelay::State::Open && state != BrokerRelay::State::Connecting))
                return true;
        }
        return false;
    }

    // What the library can read now; `ended` tells whether it read the end.
    QByteArray libraryReads(bool* ended = nullptr)
    {
        QByteArray got;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(library, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            if (ended)
                *ended = n == 0;
            return got;
        }
    }

    BrokerRelay relay;
    int library = -1;
    int broker = -1;
    bool attached = false;

private:
    int listener_ = -1;
};

} // namespace

class TestBrokerRelay : public QObject {
    Q_OBJECT

private slots:
    void bytesPassBothWays();
    void brokerCloseReachesTheLibraryAfterItsLastBytes();
    void tooMuchIsCutBeforeTheLibraryGetsIt_data();
    void tooMuchIsCutBeforeTheLibraryGetsIt();
    void refusedConnectionSaysWhy();
};

void TestBrokerRelay::bytesPassBothWays()
{
    Link link(LargestPacket);
    QVERIFY(link.attached);
    const QByteArray connect = QByteArray::fromHex("101000044d5154540502003c0300000000");
    QCOMPARE(::write(link.library, connect.constData(), std::size_t(connect.size())),
             ssize_t(connect.size()));
    QByteArray atBroker;
    QVERIFY(link.pumpUntil(NoLimit, [&] {
        char buffer[256];
        const ssize_t n = ::recv(link.broker, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            atBroker.append(buffer, n);
        return atBroker.size() >= connect.size();
    }));
    QCOMPARE(atBroker, connect);

    const QByteArray answers = QByteArray::fromHex("2003000000"
                                                   "40020001"
                                                   "d000");
    ::send(link.broker, answers.constData(), std::size_t(answers.size()), MSG_NOSIGNAL);
    QByteArray atLibrary;
    QVERIFY(link.pumpUntil(NoLimit, [&] {
        atLibrary += link.libraryReads();
        return atLibrary.size() >= answers.size();
    }));
    QCOMPARE(atLibrary, answers);
    QCOMPARE(link.relay.state(), BrokerRelay::State::Open);
}

void TestBrokerRelay::brokerCloseReachesTheLibraryAfterItsLastBytes()
{
    Link link(LargestPacket);
    QVERIFY(link.attached);
    const QByteArray goodbye = QByteArray::fromHex("e0028e00"); // DISCONNECT: session taken over
    ::send(link.broker, goodbye.constData(), std::size_t(goodbye.size()), MSG_NOSIGNAL);
    ::close(link.broker);
    link.broker = -1;
    QByteArray atLibrary;
    bool ended = false;
    QVERIFY(link.pumpUntil(NoLimit, [&] {
        atLibrary += link.libraryReads(&ended);
        return ended;
    }));
    QCOMPARE(atLibrary, goodbye);
    QCOMPARE(link.relay.error(), 0); // a plain close, not an error
}

void TestBrokerRelay::tooMuchIsCutBeforeTheLibraryGetsIt_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<qulonglong>("limit");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("cut");

    const QByteArray answers = QByteArray::fromHex("2003000000"
                                                   "40020001"); // 9 bytes
    QTest::newRow("exactly the limit") << answers << 9ull << true << false;
    QTest::newRow("a byte past the limit") << answers << 8ull << true << true;
    QTest::newRow("a byte past the limit, on TLS") << answers << 8ull << false << true;
    const QByteArray huge = QByteArray::fromHex("2003000000"
                                                "30ffffff7f") +
                            QByteArray(16, 'x');
    QTest::newRow("a packet of 256 MB announced") << huge << qulonglong(NoLimit) << true << true;
    // The bytes of a TLS link cannot be read on the way: the limit holds it.
    QTest::newRow("the same on TLS, within the limit")
        << huge << qulonglong(NoLimit) << false << false;
    // 1 + 2 + 4093 = 4096 bytes: the bound; then one more.
    const QByteArray largest = QByteArray::fromHex("30fd1f") + QByteArray(4093, 'x');
    QTest::newRow("a packet of the largest size")
        << largest << qulonglong(NoLimit) << true << false;
    const QByteArray over = QByteArray::fromHex("30fe1f") + QByteArray(4094, 'x');
    QTest::newRow("a packet a byte larger") << over << qulonglong(NoLimit) << true << true;
}

void TestBrokerRelay::tooMuchIsCutBeforeTheLibraryGetsIt()
{
    QFETCH(QByteArray, sent);
    QFETCH(qulonglong, limit);
    QFETCH(bool, plain);
    QFETCH(bool, cut);
    Link link(plain ? std::optional(LargestPacket) : std::nullopt);
    QVERIFY(link.attached);
    ::send(link.broker, sent.constData(), std::size_t(sent.size()), MSG_NOSIGNAL);
    QByteArray atLibrary;
    QVERIFY(link.pumpUntil(limit, [&] {
        atLibrary += link.libraryReads();
        return atLibrary.size() >= sent.size();
    }));
    if (cut) {
        QCOMPARE(link.relay.state(), BrokerRelay::State::TooMuch);
        QVERIFY2(atLibrary.isEmpty(), atLibrary.toHex().constData());
        char byte;
        QCOMPARE(::recv(link.broker, &byte, 1, 0), ssize_t(0)); // the broker was cut off
    } else {
        QCOMPARE(link.relay.state(), BrokerRelay::State::Open);
        QCOMPARE(atLibrary, sent);
    }
}

void TestBrokerRelay::refusedConnectionSaysWhy()
{
    Link link(LargestPacket, false);
    QVERIFY(link.attached);
    QVERIFY(link.pumpUntil(NoLimit, [] { return false; }));
    QCOMPARE(link.relay.state(), BrokerRelay::State::Failed);
    QCOMPARE(link.relay.error(), ECONNREFUSED);
}

QTEST_GUILESS_MAIN(TestBrokerRelay)
#include "tst_broker_relay.moc"
