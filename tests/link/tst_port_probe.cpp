// Listening for a meter on pseudo-terminals: only the port a meter streams on is
// named, all ports are heard at once, nothing is ever written, a held port is left
// alone; the access check of --list-ports; and the background listening that
// PORT SET uses, cancelled or outlived by its owner.

#include "core/meter/meter_display.h"
#include "link/background_probe.h"
#include "link/meter_port.h"
#include "link/meter_simulator.h"
#include "link/open_error.h"
#include "link/port_access.h"
#include "link/port_probe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PortAccess::Kind)
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

const ReadingFrame Volts =
    encodeDisplay(displayForValue(1.234, 3).with(Annunciator::Volt).with(Annunciator::DC));

// Listening at 2400 only, for `time`.
std::array<ListenStep, 1> at2400(std::chrono::milliseconds time)
{
    return {{{2400, time}}};
}

MeterSimulator::StepSource steady(std::vector<std::uint8_t> bytes)
{
    return [bytes]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{bytes, 250ms};
    };
}

// A quiet pseudo-terminal whose far end the test reads: a byte written by the
// probe would show up there.
struct QuietLine {
    int master = -1;
    int slave = -1;
    QString path;

    QuietLine()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~QuietLine()
    {
        ::close(master);
        ::close(slave);
    }
    bool nothingWritten() const
    {
        char byte;
        return ::read(master, &byte, 1) < 0 && errno == EAGAIN;
    }
};

} // namespace

class TestPortProbe : public QObject {
    Q_OBJECT

private slots:
    void namesOnlyTheStreamingPortListeningToAllAtOnce();
    void endsOnceEveryPortHasAnswered();
    void damagedDigitIsNoMeter_data();
    void damagedDigitIsNoMeter();
    void portHeldByAnotherProgramIsLeftAlone();
    void cancelEndsTheListeningAtOnce();
    void listenedLineIsGivenBackAsFound();
    void permissionAdviceFollowsTheMode_data();
    void permissionAdviceFollowsTheMode();
    void accessCheck_data();
    void accessCheck();
    void backgroundResultsArriveOnTheOwnersThread();
    void backgroundRestartDropsTheEarlierRun();
    void backgroundOwnerGoneWhileListening();
};

void TestPortProbe::namesOnlyTheStreamingPortListeningToAllAtOnce()
{
    MeterSimulator meter;
    MeterSimulator noise; // bytes, but never a frame: every position nibble 0
    std::error_code error;
    QVERIFY(meter.open(error));
    QVERIFY(noise.open(error));
    meter.start(steady({Volts.begin(), Volts.end()}));
    noise.start(steady({0x00, 0x05, 0x0A, 0x0F, 0x03}));
    QuietLine quiet[3];
    for (const QuietLine& q : quiet)
        QVERIFY(!q.path.isEmpty());

    const QStringList paths = {QString::fromStdString(meter.portPath()),
                               quiet[0].path,
                               QString::fromStdString(noise.portPath()),
                               quiet[1].path,
                               QStringLiteral("/dev/null"),
                               quiet[2].path,
                               QStringLiteral("/dev/ttyUSB_not_there")};
    QElapsedTimer clock;
    clock.start();
    const std::vector<ProbeResult> results = listenForMeters(paths);
    const qint64 took = clock.elapsed();

    using O = ProbeResult::Outcome;
    QCOMPARE(results.size(), std::size_t(paths.size()));
    for (std::size_t i = 0; i < results.size(); ++i)
        QCOMPARE(results[i].path, paths[qsizetype(i)]);
    QCOMPARE(results[0].outcome, O::MeterFound);
    QCOMPARE(results[0].reading.value, 1.234);
    QCOMPARE(results[0].reading.decimals, std::uint8_t(3));
    QCOMPARE(results[0].reading.mode, Mode::DcVolt);
    QCOMPARE(results[0].protocol, Protocol::Fs9721);
    QCOMPARE(results[0].line, (LineSettings{2400, 8, Parity::None, 1, false, false}));
    QCOMPARE(results[1].outcome, O::Silent);
    QCOMPARE(results[2].outcome, O::NoFrame);
    QCOMPARE(results[3].outcome, O::Silent);
    QCOMPARE(results[4].outcome, O::Failed);
    QVERIFY2(results[4].failure.contains(QStringLiteral("not a serial port")),
             qPrintable(results[4].failure));
    QCOMPARE(results[5].outcome, O::Silent);
    QCOMPARE(results[6].outcome, O::Failed);
    QVERIFY2(results[6].failure.contains(QStringLiteral("no such device")),
             qPrintable(results[6].failure));

    // Both speeds in turn, each on every port at once: three silent ports one
    // after the other would take 8.7 s.
    QVERIFY2(took >= 2800 && took < 5500, qPrintable(QString::number(took)));
    for (const QuietLine& q : quiet)
        QVERIFY(q.nothingWritten());
}

void TestPortProbe::endsOnceEveryPortHasAnswered()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steady({Volts.begin(), Volts.end()}));
    QElapsedTimer clock;
    clock.start();
    const auto results =
        listenForMeters({QString::fromStdString(meter.portPath()), QStringLiteral("/dev/null")});
    QCOMPARE(results[0].outcome, ProbeResult::Outcome::MeterFound);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

// Noise that damaged a digit makes a frame no meter sends: the finder refuses it
// as the reader does, so it neither names the port for it nor shows its reading.
void TestPortProbe::damagedDigitIsNoMeter_data()
{
    ReadingFrame damaged = Volts;
    damaged[2] |= 0x2; // a middle bar on the leading 1: no digit, no blank, no L
    QVERIFY(!readingFromFrame(damaged));
    const std::vector<std::uint8_t> onlyDamaged(damaged.begin(), damaged.end());
    // A family is named for two readings in a row: two good frames follow.
    std::vector<std::uint8_t> damagedThenGood = onlyDamaged;
    for (int i = 0; i < 2; ++i)
        damagedThenGood.insert(damagedThenGood.end(), Volts.begin(), Volts.end());

    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<bool>("found");
    QTest::newRow("only damaged frames: bytes, but no meter") << onlyDamaged << false;
    QTest::newRow("a damaged frame before good ones: the good ones' reading")
        << damagedThenGood << true;
}

void TestPortProbe::damagedDigitIsNoMeter()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(bool, found);
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steady(bytes));

    const auto results =
        listenForMeters({QString::fromStdString(meter.portPath())}, nullptr, at2400(1s));
    if (!found) {
        QCOMPARE(results[0].outcome, ProbeResult::Outcome::NoFrame);
        return;
    }
    QCOMPARE(results[0].outcome, ProbeResult::Outcome::MeterFound);
    QCOMPARE(results[0].reading.value, 1.234);
    QCOMPARE(results[0].reading.mode, Mode::DcVolt);
}

void TestPortProbe::portHeldByAnotherProgramIsLeftAlone()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    MeterPort holder;
    QVERIFY(holder.openPort(meter.portPath(), error));
    meter.start(steady({Volts.begin(), Volts.end()}));

    const auto results =
        listenForMeters({QString::fromStdString(meter.portPath())}, nullptr, at2400(600ms));
    QCOMPARE(results[0].outcome, ProbeResult::Outcome::Failed);
    QVERIFY2(results[0].failure.contains(QStringLiteral("busy")), qPrintable(results[0].failure));
    // The holder still gets the meter's bytes: none were taken from it.
    std::uint8_t frame[14];
    std::size_t got = 0;
    while (got < sizeof frame && holder.waitReadable(3000) == MeterPort::Wait::Readable) {
        const long n = holder.readAvailable(frame + got, sizeof frame - got);
        QVERIFY(n >= 0);
        got += std::size_t(n);
    }
    QCOMPARE(got, sizeof frame);
}

void TestPortProbe::cancelEndsTheListeningAtOnce()
{
    QuietLine quiet;
    ProbeCancel cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel.request();
    });
    QElapsedTimer clock;
    clock.start();
    const auto results = listenForMeters({quiet.path}, &cancel, at2400(10s));
    canceller.join();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(results[0].outcome, ProbeResult::Outcome::Silent);
    QVERIFY(cancel.requested());
}

// A program had the line at 9600, waiting for one byte at a time: after the
// listening (cut short, or run out) it finds it so again.
void TestPortProbe::listenedLineIsGivenBackAsFound()
{
    QuietLine line;
    termios before{};
    QCOMPARE(::tcgetattr(line.slave, &before), 0);
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    before.c_lflag |= ICANON;
    before.c_cc[VMIN] = 1;
    QCOMPARE(::tcsetattr(line.slave, TCSANOW, &before), 0);
    QCOMPARE(::tcgetattr(line.slave, &before), 0);

    ProbeCancel cancel;
    termios during{};
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        ::tcgetattr(line.slave, &during);
        cancel.request();
    });
    listenForMeters({line.path}, &cancel, at2400(10s));
    canceller.join();
    QCOMPARE(::cfgetispeed(&during), speed_t(B2400)); // it was listening

    termios after{};
    QCOMPARE(::tcgetattr(line.slave, &after), 0);
    QCOMPARE(::cfgetispeed(&after), speed_t(B9600));
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(after.c_cc[VMIN], before.c_cc[VMIN]);
    QCOMPARE(after.c_cc[VTIME], before.c_cc[VTIME]);
    QVERIFY(line.nothingWritten());
}

void TestPortProbe::permissionAdviceFollowsTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("advice");
    QTest::newRow("0660: the group may open it") << 0660 << "Add your user to the group";
    QTest::newRow("0600: only its owner") << 0600 << "can open it; a udev rule";
    QTest::newRow("0640: the group may only read") << 0640 << "can open it; a udev rule";
}

void TestPortProbe::permissionAdviceFollowsTheMode()
{
    QFETCH(int, mode);
    QFETCH(QString, advice);
    QuietLine line;
    QCOMPARE(::fchmod(line.slave, mode_t(mode)), 0);
    const QString text = QString::fromStdString(describeOpenError(
        std::error_code(EACCES, std::generic_category()), line.path.toStdString()));
    QVERIFY2(text.contains(advice), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Add your user")) == (mode == 0660), qPrintable(text));
}

void TestPortProbe::accessCheck_data()
{
    QTest::addColumn<QString>("port"); // "pty", "held" or a path
    QTest::addColumn<PortAccess::Kind>("kind");
    QTest::newRow("a free terminal") << "pty" << PortAccess::Kind::Yes;
    QTest::newRow("held by another program") << "held" << PortAccess::Kind::Busy;
    QTest::newRow("open in another process, unlocked") << "open" << PortAccess::Kind::Busy;
    QTest::newRow("not a terminal") << "/dev/null" << PortAccess::Kind::NotSerial;
    QTest::newRow("gone") << "/dev/ttyUSB_not_there" << PortAccess::Kind::Missing;
}

void TestPortProbe::accessCheck()
{
    QFETCH(QString, port);
    QFETCH(PortAccess::Kind, kind);
    QuietLine line;
    MeterPort holder;
    QProcess user; // a program with the line as its standard input, as a shell has it
    if (port == QLatin1String("held")) {
        std::error_code error;
        QVERIFY(holder.openPort(line.path.toStdString(), error));
    }
    const auto stopUser = qScopeGuard([&] {
        user.kill();
        user.waitForFinished(5000);
    });
    if (port == QLatin1String("open")) {
        // The far end stays here: a program holding the master is the device itself.
        ::fcntl(line.master, F_SETFD, FD_CLOEXEC);
        ::fcntl(line.slave, F_SETFD, FD_CLOEXEC);
        user.setStandardInputFile(line.path);
        user.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(user.waitForStarted(5000));
    }
    const bool named = port == QLatin1String("open");
    if (port == QLatin1String("pty") || port == QLatin1String("held") || named)
        port = line.path;
    const PortAccess access = checkPortAccess({QStringLiteral("x"), port, {}, {}});
    QCOMPARE(access.kind, kind);
    if (named)
        QCOMPARE(access.detail, QStringLiteral("in use by sleep (pid %1)").arg(user.processId()));
    // The check took nothing: a free port can be opened right after it.
    if (kind == PortAccess::Kind::Yes) {
        std::error_code error;
        QVERIFY(holder.openPort(port.toStdString(), error));
    }
}

void TestPortProbe::backgroundResultsArriveOnTheOwnersThread()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steady({Volts.begin(), Volts.end()}));

    BackgroundProbe probe;
    QThread* owner = QThread::currentThread();
    QThread* deliveredOn = nullptr;
    std::vector<ProbeResult> results;
    connect(&probe, &BackgroundProbe::finished, this, [&](const std::vector<ProbeResult>& r) {
        deliveredOn = QThread::currentThread();
        results = r;
    });
    QSignalSpy finished(&probe, &BackgroundProbe::finished);
    probe.start({QString::fromStdString(meter.portPath())});
    QVERIFY(probe.isListening());
    QVERIFY(finished.wait(10000));
    QCOMPARE(deliveredOn, owner);
    QCOMPARE(results.size(), std::size_t(1));
    QCOMPARE(results[0].outcome, ProbeResult::Outcome::MeterFound);
    QVERIFY(!probe.isListening());
}

void TestPortProbe::backgroundRestartDropsTheEarlierRun()
{
    // A stand-in that answers with the first path it was given, after a while
    // unless cancelled.
    BackgroundProbe probe([](const QStringList& paths, const ProbeCancel& cancel) {
        ProbeResult r;
        r.path = paths.value(0);
        r.outcome =
            cancel.waitFor(300ms) ? ProbeResult::Outcome::Silent : ProbeResult::Outcome::MeterFound;
        return std::vector<ProbeResult>{r};
    });
    QStringList answered;
    connect(&probe, &BackgroundProbe::finished, this,
            [&](const std::vector<ProbeResult>& r) { answered << r[0].path; });
    probe.start({QStringLiteral("first")});
    probe.start({QStringLiteral("second")});
    QTRY_COMPARE_WITH_TIMEOUT(answered, QStringList{QStringLiteral("second")}, 10000);
    QTest::qWait(400);
    QCOMPARE(answered, QStringList{QStringLiteral("second")});
}

void TestPortProbe::backgroundOwnerGoneWhileListening()
{
    QuietLine quiet;
    bool answered = false;
    QElapsedTimer clock;
    {
        BackgroundProbe probe; // the real probe: 2 s on a silent line
        connect(&probe, &BackgroundProbe::finished, this, [&] { answered = true; });
        probe.start({quiet.path});
        QTest::qWait(100);
        clock.start();
    } // gone, as a dialog closed meanwhile
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(200); // anything queued would be delivered now
    QVERIFY(!answered);
    QVERIFY(quiet.nothingWritten());
}

QTEST_GUILESS_MAIN(TestPortProbe)
#include "tst_port_probe.moc"
