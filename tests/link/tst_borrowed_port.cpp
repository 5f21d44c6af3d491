// The one way this program opens a serial device: at the meter's line while it
// holds it, and given back as found, line settings and waiting bytes as the
// manner says, whether it was refused or held and let go. On pseudo-terminals.

#include "link/borrowed_port.h"

#include "core/meter/protocol_family.h"
#include "link/meter_line.h"
#include "link/open_error.h"

#include <QtTest>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal some other program set up its own way: 9600 baud, line by
// line, each read waiting for a byte.
struct ForeignLine {
    int master = -1;
    int slave = -1;
    std::string path;
    termios settings{};

    ForeignLine()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = name;
        ::tcgetattr(slave, &settings);
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        settings.c_lflag |= ICANON | ECHO;
        settings.c_cc[VMIN] = 1;
        ::tcsetattr(slave, TCSANOW, &settings);
        ::tcgetattr(slave, &settings);
    }
    ~ForeignLine()
    {
        ::close(master);
        ::close(slave);
    }
    bool opened() const { return slave >= 0; }
    termios now() const
    {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
};

bool sameLine(const termios& a, const termios& b)
{
    return ::cfgetispeed(&a) == ::cfgetispeed(&b) && a.c_lflag == b.c_lflag &&
           a.c_iflag == b.c_iflag && a.c_cflag == b.c_cflag && a.c_oflag == b.c_oflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What another reader of the line finds waiting on it now.
QByteArray waitingBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "(cannot open)";
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    char buffer[64];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
}

// Modem lines as a serial adapter has them (a pseudo-terminal has none), one
// request of which fails with `failErrno`.
struct AdapterLines {
    int lines = 0;
    unsigned long failRequest = 0; // TIOCMBIS or TIOCMBIC; 0: none fails
    int failBit = 0;
    int failErrno = 0;

    std::function<int(int, unsigned long, int*)> control()
    {
        return [this](int, unsigned long request, int* bits) {
            if (request == failRequest && (*bits & failBit) != 0) {
                errno = failErrno;
                return -1;
            }
            if (request == TIOCMGET)
                *bits = lines;
            else if (request == TIOCMBIS)
                lines |= *bits;
            else if (request == TIOCMBIC)
                lines &= ~*bits;
            return 0;
        };
    }
};

} // namespace

class TestBorrowedPort : public QObject {
    Q_OBJECT

private slots:
    void refusedDeviceIsLeftAsFound_data();
    void refusedDeviceIsLeftAsFound();
    void heldLineIsTheMetersAndIsGivenBackAsFound_data();
    void heldLineIsTheMetersAndIsGivenBackAsFound();
    void modemLinesAreHeldOrTheOpenFails_data();
    void modemLinesAreHeldOrTheOpenFails();
    void speedOutsideTheLineTableIsRefused_data();
    void speedOutsideTheLineTableIsRefused();
};

void TestBorrowedPort::refusedDeviceIsLeftAsFound_data()
{
    QTest::addColumn<bool>("lockedElsewhere");
    QTest::newRow("locked by another program") << true;
    QTest::newRow("refused before taking (another program has it open)") << false;
}

// Refused after it was opened and found a terminal: nothing of it is changed and
// nothing is held, so the next opener gets it whole.
void TestBorrowedPort::refusedDeviceIsLeftAsFound()
{
    QFETCH(bool, lockedElsewhere);
    ForeignLine line;
    QVERIFY(line.opened());
    int other = -1;
    if (lockedElsewhere) {
        other = ::open(line.path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    bool asked = false;
    BorrowedPort::Manner manner;
    manner.discardUnread = true;
    manner.mayTake = [&] {
        asked = true;
        return lockedElsewhere;
    };

    QCOMPARE(::write(line.master, "waiting", 7), ssize_t(7));
    BorrowedPort port;
    std::error_code error;
    QVERIFY(!port.open(line.path, manner, error));
    QCOMPARE(error.value(), EBUSY);
    QVERIFY(asked);
    QVERIFY(!port.isOpen());
    QVERIFY(sameLine(line.now(), line.settings));
    if (other >= 0)
        ::close(other);
    QCOMPARE(waitingBytes(line.path), QByteArray("waiting")); // not flushed either

    // Nothing held: the lock is free, and the same port opens now.
    manner.mayTake = {};
    QVERIFY2(port.open(line.path, manner, error), error.message().c_str());
}

void TestBorrowedPort::heldLineIsTheMetersAndIsGivenBackAsFound_data()
{
    QTest::addColumn<bool>("discardUnread");
    QTest::addColumn<QByteArray>("leftWaiting");
    QTest::newRow("listened on: bytes waiting stay for the next reader")
        << false << QByteArray("before");
    QTest::newRow("the session's port: stale bytes are dropped") << true << QByteArray();
}

void TestBorrowedPort::heldLineIsTheMetersAndIsGivenBackAsFound()
{
    QFETCH(bool, discardUnread);
    QFETCH(QByteArray, leftWaiting);
    ForeignLine line;
    QVERIFY(line.opened());
    QCOMPARE(::write(line.master, "before", 6), ssize_t(6));

    {
        BorrowedPort port;
        BorrowedPort::Manner manner;
        manner.discardUnread = discardUnread;
        std::error_code error;
        QVERIFY2(port.open(line.path, manner, error), error.message().c_str());
        QVERIFY(port.isOpen());
        const termios held = line.now();
        QCOMPARE(::cfgetispeed(&held), speed_t(B2400));
        QVERIFY(!(held.c_lflag & (ICANON | ECHO)));
        QCOMPARE(int(held.c_cc[VMIN]), 0);
        QCOMPARE(int(held.c_cflag & CSIZE), int(CS8));

        // Held exclusively: a second opener is refused and changes nothing.
        BorrowedPort second;
        QVERIFY(!second.open(line.path, manner, error));
        QCOMPARE(error.value(), EBUSY);
        QVERIFY(sameLine(line.now(), held));
    } // given back on the way out of scope

    QVERIFY(sameLine(line.now(), line.settings));
    QCOMPARE(waitingBytes(line.path), leftWaiting);
}

void TestBorrowedPort::modemLinesAreHeldOrTheOpenFails_data()
{
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::addColumn<int>("failRequest");
    QTest::addColumn<int>("failBit");
    QTest::addColumn<int>("failErrno");
    QTest::addColumn<QString>("says"); // empty: the open succeeds
    QTest::newRow("held at the cable's levels") << true << false << 0 << 0 << 0 << QString();
    QTest::newRow("DTR cannot be raised") << true << false << int(TIOCMBIS) << int(TIOCM_DTR) << EIO
                                          << "cannot raise DTR: Input/output error";
    QTest::newRow("RTS cannot be lowered, after DTR was raised")
        << true << false << int(TIOCMBIC) << int(TIOCM_RTS) << ENODEV
        << "cannot lower RTS: No such device";
    QTest::newRow("RTS cannot be raised") << false << true << int(TIOCMBIS) << int(TIOCM_RTS)
                                          << EPERM << "cannot raise RTS: Operation not permitted";
}

// An opto-isolated cable takes its power from DTR or RTS: a line that cannot be
// held where the cable needs it fails the open, in words that name the line and
// the system's reason, and the device is given back as found.
void TestBorrowedPort::modemLinesAreHeldOrTheOpenFails()
{
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(int, failRequest);
    QFETCH(int, failBit);
    QFETCH(int, failErrno);
    QFETCH(QString, says);
    ForeignLine line;
    QVERIFY(line.opened());
    const int found = TIOCM_RTS; // as another program left them
    AdapterLines adapter{found, static_cast<unsigned long>(failRequest), failBit, failErrno};
    BorrowedPort::Manner manner;
    manner.line.dtr = dtr;
    manner.line.rts = rts;
    manner.modemControl = adapter.control();

    BorrowedPort port;
    std::error_code error;
    const bool opened = port.open(line.path, manner, error);
    if (says.isEmpty()) {
        QVERIFY2(opened, error.message().c_str());
        QCOMPARE(adapter.lines, (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0));
        port.giveBack();
    } else {
        QVERIFY(!opened);
        QVERIFY(!port.isOpen());
        const QString said = QString::fromStdString(describeOpenError(error, line.path));
        QVERIFY2(said.contains(says), qPrintable(said));
        QVERIFY2(said.contains(QString::fromStdString(line.path)), qPrintable(said));
        QCOMPARE(modemLineSystemError(error), failErrno);
    }
    QCOMPARE(adapter.lines, found);
    QVERIFY(sameLine(line.now(), line.settings));
    // Nothing is held after a failure: the next open takes it.
    manner.modemControl = {};
    QVERIFY2(port.open(line.path, manner, error), error.message().c_str());
}

void TestBorrowedPort::speedOutsideTheLineTableIsRefused_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("known");
    // Every speed a family is read at is one the line can be set to.
    for (const ProtocolFamily* family : protocolFamilies()) {
        for (const std::int32_t baud : family->bauds)
            QTest::addRow("%s at %d", std::string(family->name).c_str(), int(baud))
                << int(baud) << true;
    }
    for (const int baud : {57600, 110, 2401, 0, -2400})
        QTest::addRow("%d: not in the table", baud) << baud << false;
}

// A speed the line table does not know is refused, never read at another one.
void TestBorrowedPort::speedOutsideTheLineTableIsRefused()
{
    QFETCH(int, baud);
    QFETCH(bool, known);
    ForeignLine line;
    QVERIFY(line.opened());
    BorrowedPort::Manner manner;
    manner.line.baud = baud;

    termios shaped = line.settings;
    QCOMPARE(makeMeterLine(shaped, manner.line), known);
    BorrowedPort port;
    std::error_code error;
    QCOMPARE(port.open(line.path, manner, error), known);
    if (known) {
        QCOMPARE(baudForSpeed(::cfgetispeed(&shaped)), baud);
        const termios held = line.now();
        QCOMPARE(baudForSpeed(::cfgetispeed(&held)), baud);
        return;
    }
    QVERIFY(sameLine(shaped, line.settings)); // untouched, no speed put in its place
    QCOMPARE(error.value(), EINVAL);
    QVERIFY(!port.isOpen());
    QVERIFY(sameLine(line.now(), line.settings));
}

QTEST_GUILESS_MAIN(TestBorrowedPort)
#include "tst_borrowed_port.moc"
