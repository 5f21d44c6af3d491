// A meter behind a network serial server, as the reader's port sees it: on
// loopback, a connection that comes up, carries bytes both ways, is dropped by
// the server and taken back, is refused, and is named by a host name looked up
// off the calling thread; Stop wakes a wait for the connection.

#include "link/meter_port.h"
#include "link/open_error.h"
#include "loopback_server.h"

#include <QtTest>

#include <cerrno>

namespace {

std::string portName(const QString& host, std::uint16_t port)
{
    return QStringLiteral("tcp://%1:%2").arg(host).arg(port).toStdString();
}

// Opens `name` and waits for the connection; empty when it came up, else why not.
QString connectPort(MeterPort& port, const std::string& name)
{
    std::error_code error;
    if (!port.openPort(name, error))
        return QString::fromStdString(error.message());
    if (!port.awaitConnected())
        return QString::fromStdString(port.lineLostReason());
    return {};
}

// Everything that arrives within `ms`, or until `count` bytes have.
QByteArray readSome(MeterPort& port, int count, int ms = 5000)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < ms) {
        if (port.waitReadable(ms) != MeterPort::Wait::Readable)
            break;
        std::uint8_t buffer[64];
        const long n = port.readAvailable(buffer, sizeof buffer);
        if (n < 0)
            break;
        got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
}

} // namespace

class TestTcpTransport : public QObject {
    Q_OBJECT

private slots:
    void carriesBytesBothWays_data();
    void carriesBytesBothWays();
    void droppedByTheServerAndTakenBack();
    void refusedIsSaidInTheSystemsWords();
    void malformedNamesAreRefusedAtOpen();
};

void TestTcpTransport::carriesBytesBothWays_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("numeric, 8 bits")
        << "127.0.0.1" << 8 << QByteArray("\xB1\x32\xFF", 3) << QByteArray("\xB1\x32\xFF", 3);
    QTest::newRow("numeric, 7 bits: the parity bit cleared")
        << "127.0.0.1" << 7 << QByteArray("\xB1\x32\xFF", 3) << QByteArray("\x31\x32\x7F", 3);
    // Looked up on a thread of its own.
    QTest::newRow("a name") << "localhost" << 8 << QByteArray("abc") << QByteArray("abc");
}

void TestTcpTransport::carriesBytesBothWays()
{
    QFETCH(QString, host);
    QFETCH(int, dataBits);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, read);
    LoopbackServer server;
    QVERIFY(server.listen());
    MeterPort port;
    LineSettings line;
    line.dataBits = std::uint8_t(dataBits);
    port.setLine(line, true);
    const QString failed = connectPort(port, portName(host, server.port()));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(port.lineNote(), std::string("the line settings are the server's"));
    QCOMPARE(port.reopenName(), portName(host, server.port()));
    QVERIFY(server.accept(5000));

    QVERIFY(server.send(sent));
    QCOMPARE(readSome(port, int(read.size())), read);

    // A polled meter is asked.
    const std::uint8_t request[] = {'D', '\r'};
    QVERIFY(port.writeAll(request));
    QCOMPARE(server.receive(5000), QByteArray("D\r"));
}

void TestTcpTransport::droppedByTheServerAndTakenBack()
{
    LoopbackServer server;
    QVERIFY(server.listen());
    const std::uint16_t number = server.port();
    const std::string name = portName(QStringLiteral("127.0.0.1"), number);
    MeterPort port;
    QVERIFY(connectPort(port, name).isEmpty());
    QVERIFY(server.accept(5000));
    QVERIFY(server.send("12"));
    QCOMPARE(readSome(port, 2), QByteArray("12"));

    // The server ends the connection: the bytes before it are read, then the loss.
    QVERIFY(server.send("34"));
    server.close();
    QCOMPARE(readSome(port, 3, 3000), QByteArray("34"));
    std::uint8_t buffer[8];
    QCOMPARE(port.readAvailable(buffer, sizeof buffer), -1L);
    QCOMPARE(port.lineLostReason(), std::string("the server closed the connection"));
    port.closePort();

    // Nobody listens meanwhile; then the server is back on its port.
    QVERIFY(!connectPort(port, name).isEmpty());
    port.closePort();
    QVERIFY(server.listen(number));
    QVERIFY(connectPort(port, name).isEmpty());
    QVERIFY(server.accept(5000));
    QVERIFY(server.send("56"));
    QCOMPARE(readSome(port, 2), QByteArray("56"));
}

void TestTcpTransport::refusedIsSaidInTheSystemsWords()
{
    std::uint16_t closed = 0;
    {
        LoopbackServer gone;
        QVERIFY(gone.listen());
        closed = gone.port();
    }
    MeterPort port;
    // Refused at once or once the connection settles: either way in the system's words.
    const QString failed = connectPort(port, portName(QStringLiteral("127.0.0.1"), closed));
    QCOMPARE(failed, QString::fromStdString(std::generic_category().message(ECONNREFUSED)));
}

void TestTcpTransport::malformedNamesAreRefusedAtOpen()
{
    for (const char* name : {"tcp://127.0.0.1", "tcp://127.0.0.1:0", "tcp://::1:4001"}) {
        MeterPort port;
        std::error_code error;
        QVERIFY2(!port.openPort(name, error), name);
        QCOMPARE(error, std::make_error_code(std::errc::invalid_argument));
        QVERIFY(!port.isOpen());
        QCOMPARE(QString::fromStdString(describeOpenError(error, name)),
                 QString::fromLatin1(name) +
                     QStringLiteral(" is no network serial server: write tcp://HOST:PORT."));
    }
}

QTEST_GUILESS_MAIN(TestTcpTransport)
#include "tst_tcp_transport.moc"
