// The meter session on a simulated meter: the recording at its rate with MAX/MIN,
// Reset, Stop and Start again with nothing stale, and what a failed Start says.

#include "core/meter_display.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"
#include "link/serial_port.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <random>
#include <thread>

using namespace std::chrono_literals;
using A = Annunciator;

namespace {

ReadingFrame frameFor(double value, int decimals, std::initializer_list<Annunciator> lit)
{
    MeterDisplay display = displayForValue(value, decimals);
    for (Annunciator a : lit)
        display.with(a);
    return encodeDisplay(display);
}

// Plays `first` `count` times, then `then` forever, a frame every 250 ms.
MeterSimulator::StepSource switchingSource(ReadingFrame first, int count, ReadingFrame then)
{
    auto played = std::make_shared<int>(0);
    return [=]() -> std::optional<MeterSimulator::Step> {
        const ReadingFrame& f = (*played)++ < count ? first : then;
        return MeterSimulator::Step{{f.begin(), f.end()}, 250ms};
    };
}

MeterSimulator::StepSource steadySource(ReadingFrame frame)
{
    return switchingSource(frame, 0, frame);
}

struct Shown {
    MeterReading reading;
    quint64 index;
    int modeStart;
    int count;
    qint64 atMs;
};

// A session on one end of a pseudo-terminal, a simulated meter on the other, and
// a log of what the session reported.
class SessionRig {
public:
    SessionRig()
    {
        std::error_code error;
        meterOpened = meter.open(error);
        clock.start();
        QObject::connect(&session, &MeterSession::sampleRecorded, &session,
                         [this](const MeterReading& r, quint64 index, const LocalTime&) {
                             shown.push_back({r, index, session.store().modeStart(),
                                              session.store().count(), clock.elapsed()});
                         });
        QObject::connect(&session, &MeterSession::frameAccepted, &session,
                         [this](const ReadingFrame& f) { frames.push_back(f); });
        QObject::connect(&session, &MeterSession::error, &session,
                         [this](const QString& text, const QString& caption) {
                             errors.push_back({text, caption});
                         });
    }
    ~SessionRig()
    {
        session.stop();
        meter.stop();
    }

    QString port() const { return QString::fromStdString(meter.portPath()); }
    bool start(int rate = 120) { return session.start(port(), rate); }
    bool startStreaming(MeterSimulator::StepSource source, int rate = 120)
    {
        if (!start(rate))
            return false;
        meter.start(std::move(source));
        return true;
    }

    MeterSimulator meter;
    bool meterOpened = false;
    MeterSession session;
    QElapsedTimer clock;
    std::vector<Shown> shown;
    std::vector<ReadingFrame> frames;
    std::vector<std::pair<QString, QString>> errors;
};

} // namespace

class TestMeterSession : public QObject {
    Q_OBJECT

private slots:
    void recordsAtTheChosenRateWithMaxMin();
    void changeOfModeStartsANewRun();
    void overloadFirstInANewModeKeepsTheBoxes();
    void resetKeepsAWaitingSampleAsTheFirst();
    void stopKeepsStoreAndViewsInStep();
    void nothingQueuedBeforeStopReachesANewStart();
    void stopIsCooperativeAndStartOpensAfresh();
    void failedStartsSayWhy_data();
    void failedStartsSayWhy();
    void startWhileRunningIsRefused();
};

void TestMeterSession::recordsAtTheChosenRateWithMaxMin()
{
    SessionRig rig;
    QVERIFY(rig.meterOpened);
    QSignalSpy started(&rig.session, &MeterSession::started);
    std::vector<MaxMinBoxes> boxes;
    connect(&rig.session, &MeterSession::maxMinChanged, this,
            [&](const MaxMinBoxes& b) { boxes.push_back(b); });

    QVERIFY(rig.startStreaming(steadySource(frameFor(1.234, 3, {A::Volt, A::DC, A::Auto}))));
    QCOMPARE(started.count(), 1);
    QVERIFY(rig.session.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= 4, 15000);

    // 120 a minute: never closer than the 500 ms interval.
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(rig.shown[i].index, quint64(i));
        QCOMPARE(rig.shown[i].reading.value, 1.234);
        QCOMPARE(rig.shown[i].reading.mode, Mode::DcVolt);
        if (i > 0)
            QVERIFY2(rig.shown[i].atMs - rig.shown[i - 1].atMs >= 490,
                     QByteArray::number(rig.shown[i].atMs - rig.shown[i - 1].atMs));
    }
    QCOMPARE(rig.session.store().value(0), 1.234);
    QVERIFY(!boxes.empty());
    QCOMPARE(boxes.back().maxValue, QStringLiteral("1.234V"));
    QCOMPARE(boxes.back().minValue, QStringLiteral("1.234V"));
    // Equal readings refresh the extreme's time: every sample changed the boxes.
    QVERIFY(boxes.size() >= 4);
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$")
                .match(boxes.back().minTime)
                .hasMatch());
}

void TestMeterSession::changeOfModeStartsANewRun()
{
    SessionRig rig;
    QVERIFY(rig.startStreaming(switchingSource(frameFor(1.234, 3, {A::Volt, A::DC}), 6,
                                               frameFor(12.34, 2, {A::Volt, A::Milli, A::AC}))));
    auto firstOfMode4 = [&]() -> const Shown* {
        for (const Shown& s : rig.shown)
            if (s.reading.mode == Mode::AcMillivolt)
                return &s;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(firstOfMode4() != nullptr, 15000);
    const Shown& change = *firstOfMode4();
    QVERIFY(change.count >= 2);
    QCOMPARE(change.modeStart, change.count - 1); // the slot of the sample just shown
    QCOMPARE(rig.session.maxMinBoxes().maxValue, QStringLiteral("12.34mV"));
    QCOMPARE(rig.session.maxMinBoxes().minValue, QStringLiteral("12.34mV"));
}

void TestMeterSession::overloadFirstInANewModeKeepsTheBoxes()
{
    SessionRig rig;
    MeterDisplay open = displayForValue(1e9, 0); // 0.L
    open.with(A::Ohm).with(A::Mega);
    QVERIFY(
        rig.startStreaming(switchingSource(frameFor(1.234, 3, {A::Volt}), 4, encodeDisplay(open))));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.shown.empty() && rig.shown.back().reading.mode == Mode::Megohm,
                             15000);
    QCOMPARE(rig.session.maxValue(), 0.0);
    QCOMPARE(rig.session.minValue(), 0.0);
    QCOMPARE(rig.session.maxMinBoxes().maxValue, QStringLiteral("1.234V"));
    QCOMPARE(rig.session.maxMinBoxes().minValue, QStringLiteral("1.234V"));
}

void TestMeterSession::resetKeepsAWaitingSampleAsTheFirst()
{
    SessionRig rig;
    QSignalSpy resets(&rig.session, &MeterSession::recordingReset);
    QVERIFY(rig.startStreaming(steadySource(frameFor(2.5, 1, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= 2, 15000);
    // The reader takes the next sample at once; the clock shows it 500 ms later.
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.sampleWaiting(), 3000);
    const std::size_t shownBefore = rig.shown.size();

    rig.session.reset();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(int(rig.session.store().count()), 1); // the waiting sample, moved to the front
    QCOMPARE(int(rig.session.store().modeStart()), 0);
    QCOMPARE(rig.session.store().value(0), 2.5);
    QVERIFY(!rig.session.isPaused());
    QCOMPARE(rig.session.maxMinBoxes().maxValue, QStringLiteral("2.5V")); // Reset keeps the boxes
    QVERIFY(rig.session.sampleWaiting());

    // It is shown first, as row 0 of the new recording, and its run starts at slot 0.
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() > shownBefore, 5000);
    const Shown& first = rig.shown[shownBefore];
    QCOMPARE(first.index, quint64(0));
    QCOMPARE(first.modeStart, 0);
    QCOMPARE(first.count, 1);
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() > shownBefore + 1, 5000);
    QCOMPARE(rig.shown[shownBefore + 1].index, quint64(1));
    QCOMPARE(rig.shown[shownBefore + 1].count, 2);
}

void TestMeterSession::stopKeepsStoreAndViewsInStep()
{
    // Stop at varied moments: before the first sample, while one waits out its
    // interval, and while its hand-over is queued. Afterwards the store holds
    // exactly the samples the views were given.
    SessionRig rig;
    rig.meter.start(steadySource(frameFor(3.3, 1, {A::Volt})));
    std::mt19937 rng(7);
    for (int cycle = 0; cycle < 12; ++cycle) {
        QVERIFY(rig.start());
        QTest::qWait(300 + int(rng() % 900));
        if (cycle % 3 == 2)
            std::this_thread::sleep_for(700ms); // the hand-over queues, unseen
        rig.session.stop();
        QCOMPARE(quint64(rig.session.store().count()), rig.session.samplesRecorded());
        QVERIFY(!rig.session.sampleWaiting());
        QCoreApplication::processEvents();
        QCOMPARE(quint64(rig.shown.size()), rig.session.samplesRecorded());
    }
    QVERIFY(rig.shown.size() >= 6);
}

void TestMeterSession::nothingQueuedBeforeStopReachesANewStart()
{
    SessionRig rig;
    QVERIFY(rig.startStreaming(steadySource(frameFor(8.88, 2, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frames.empty(), 5000);

    // The GUI thread is busy while frames and a hand-over queue up; then the cable
    // goes quiet, Stop, Start.
    std::this_thread::sleep_for(900ms);
    rig.meter.stop();
    rig.session.stop();
    QVERIFY(rig.start());
    const std::size_t framesBefore = rig.frames.size();
    const std::size_t shownBefore = rig.shown.size();
    QTest::qWait(1500);
    QCOMPARE(rig.frames.size(), framesBefore);
    QCOMPARE(rig.shown.size(), shownBefore);
}

void TestMeterSession::stopIsCooperativeAndStartOpensAfresh()
{
    SessionRig rig;
    QSignalSpy stopped(&rig.session, &MeterSession::stopped);
    QVERIFY(rig.startStreaming(steadySource(frameFor(7.0, 0, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.shown.empty(), 5000);

    QElapsedTimer t;
    t.start();
    rig.session.stop();
    // The reader sat in a read that could last 8 s, the clock in its 500 ms
    // sleep: both are woken. (The figure itself is a benchmark's: bench_stop.)
    QVERIFY2(t.elapsed() < 3000, QByteArray::number(t.elapsed()));
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!rig.session.threadsRunning());
    QVERIFY(!rig.session.portOpen());
    QVERIFY(!rig.session.isRunning());

    const quint64 recorded = rig.session.samplesRecorded();
    QVERIFY(rig.start());
    QVERIFY(rig.errors.empty());
    QVERIFY(rig.session.threadsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.samplesRecorded() > recorded + 1, 5000);
    // Stop keeps the recording: the new samples continue it.
    QCOMPARE(rig.shown.back().index, rig.session.samplesRecorded() - 1);
    QCOMPARE(quint64(rig.session.store().count()), rig.session.samplesRecorded());
}

void TestMeterSession::failedStartsSayWhy_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("says");
    QTest::newRow("no port found at start-up") << "COM0"
                                               << "no such device";
    QTest::newRow("a missing path") << "/dev/ttyNOPE9"
                                    << "no such device";
    QTest::newRow("not a terminal device") << "/dev/null"
                                           << "not a serial port";
    QTest::newRow("a directory") << "/tmp"
                                 << "/tmp";
}

void TestMeterSession::failedStartsSayWhy()
{
    QFETCH(QString, port);
    QFETCH(QString, says);
    SessionRig rig;
    QSignalSpy started(&rig.session, &MeterSession::started);
    QVERIFY(!rig.session.start(port, 120));
    QCOMPARE(rig.errors.size(), std::size_t(1));
    QCOMPARE(rig.errors[0].second, QStringLiteral("error"));
    QCOMPARE(rig.errors[0].first.section('\n', 0, 0), QStringLiteral("open port error"));
    QVERIFY2(rig.errors[0].first.section('\n', 1).contains(says), qPrintable(rig.errors[0].first));
    QCOMPARE(started.count(), 0);
    QVERIFY(!rig.session.isRunning());
    QVERIFY(!rig.session.threadsRunning());

    // A second Start tries again rather than claiming the port is open.
    QVERIFY(!rig.session.start(port, 120));
    QCOMPARE(rig.errors.back().first.section('\n', 0, 0), QStringLiteral("open port error"));
}

void TestMeterSession::startWhileRunningIsRefused()
{
    SessionRig rig;
    SerialPort otherProgram;
    std::error_code error;
    QVERIFY(otherProgram.openPort(rig.meter.portPath(), error));
    QVERIFY(!rig.start());
    QVERIFY(rig.errors.back().first.contains(QStringLiteral("busy")));
    otherProgram.closePort();

    QVERIFY(rig.start());
    QVERIFY(!rig.start());
    QCOMPARE(rig.errors.back().first, QStringLiteral("please close port fist"));
    QCOMPARE(rig.errors.back().second, QStringLiteral("please close port fist"));
    QVERIFY(rig.session.threadsRunning()); // the running connection is untouched
}

QTEST_GUILESS_MAIN(TestMeterSession)
#include "tst_meter_session.moc"
