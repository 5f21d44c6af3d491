// The meter session on a simulated meter: the recording at its rate with MAX/MIN,
// Reset, Stop and Start again with nothing stale, and what a failed Start says.

#include "meter_scripts.h"
#include "small_disk.h"

#include "core/geometry/trend_geometry.h"
#include "core/meter/meter_display.h"
#include "link/encoders/simulated_show.h"
#include "link/meter_port.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"

#include "core/record/journal_format.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <csignal>

using namespace std::chrono_literals;
using A = Annunciator;

namespace {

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
    // A meter of `protocol` at its family's speed.
    explicit SessionRig(Protocol protocol = DefaultProtocol) : meter(protocol)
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
        QObject::connect(&session, &MeterSession::startFailed, &session,
                         [this](const StartFailure& failure) { failures.push_back(failure); });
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
    std::vector<StartFailure> failures;
};

// The journal files a session began, and each row it showed as the journal
// writes it, in order; heard no more once this goes.
struct JournalSeen {
    explicit JournalSeen(MeterSession& session)
    {
        connections[0] = QObject::connect(&session, &MeterSession::journalStarted,
                                          [this](const QString& path) { started << path; });
        connections[1] =
            QObject::connect(&session, &MeterSession::sampleRecorded,
                             [this](const MeterReading& r, quint64 index, const LocalTime& at) {
                                 rows.push_back(journalLine(index, rowFor(r, timeOfDayMs(at)), at));
                             });
    }
    ~JournalSeen()
    {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
    }
    JournalSeen(const JournalSeen&) = delete;
    JournalSeen& operator=(const JournalSeen&) = delete;

    QStringList started;
    std::vector<QByteArray> rows;
    QMetaObject::Connection connections[2];
};

} // namespace

Q_DECLARE_METATYPE(StartFailure::Step)

class TestMeterSession : public QObject {
    Q_OBJECT

private slots:
    void recordsAtTheChosenRateWithMaxMin();
    void changeOfModeStartsANewRun();
    void maxMinNeverShowsAnotherFunction();
    void resetKeepsAWaitingSampleAsTheFirst();
    void resetRacingTheMeterKeepsListAndStoreEqual();
    void rowIsTheMetersReadingAtTheRowsTime();
    void graphReadsTheStoreWhileItWraps();
    void journalSyncsOffTheGuiThread();
    void journalWritesOffTheGuiThread();
    void stopKeepsStoreAndViewsInStep();
    void nothingQueuedBeforeStopReachesANewStart();
    void stopIsCooperativeAndStartOpensAfresh();
    void failedStartsSayWhy_data();
    void failedStartsSayWhy();
    void startWhileRunningIsRefused();
    void unpluggedLineIsReportedAndRecordingResumes();
    void lineLostFollowsTheSampleTakenBeforeIt_data();
    void lineLostFollowsTheSampleTakenBeforeIt();
    void familyIsReadAndItsFramesHandedOn_data();
    void familyIsReadAndItsFramesHandedOn();
    void repeatedFramesAreSkippedOnlyWhenAsked_data();
    void repeatedFramesAreSkippedOnlyWhenAsked();
    void everyFrameCarriesItsArrivalTime();
    void journalHoldsTheRowsAndResetStartsANewFile();
    void journalKeepsEveryShownRowWhenKilled();
    void unwritableJournalIsSaidOnceAndRecordingGoesOn();
    void journalDeletedOrReplacedGoesOnInANewFile_data();
    void journalDeletedOrReplacedGoesOnInANewFile();
    void journalOnAFullDiskKeepsWholeRowsAndGoesOnWithRoom();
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

    // 120 a minute: each sample waits out the 500 ms interval. The gaps are seen on
    // the GUI thread, whose delivery lags a little more or less on a loaded machine,
    // so each gap is held well above the 250 ms between frames and their sum to
    // the interval.
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(rig.shown[i].index, quint64(i));
        QCOMPARE(rig.shown[i].reading.value, 1.234);
        QCOMPARE(rig.shown[i].reading.mode, Mode::DcVolt);
        if (i > 0)
            QVERIFY2(rig.shown[i].atMs - rig.shown[i - 1].atMs >= 400,
                     QByteArray::number(rig.shown[i].atMs - rig.shown[i - 1].atMs));
    }
    QVERIFY2(rig.shown[3].atMs - rig.shown[0].atMs >= 3 * 500 - 50,
             QByteArray::number(rig.shown[3].atMs - rig.shown[0].atMs));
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

void TestMeterSession::maxMinNeverShowsAnotherFunction()
{
    // Volts, then an open circuit on the kilohm range, then 4.700 kilohms.
    SessionRig rig;
    MeterDisplay open = displayForValue(1e9, 0); // 0.L
    open.with(A::Ohm).with(A::Kilo);
    const ReadingFrame volts = frameFor(1.234, 3, {A::Volt});
    const ReadingFrame kilohms = frameFor(4.7, 3, {A::Ohm, A::Kilo});
    auto played = std::make_shared<int>(0);
    const ReadingFrame openFrame = encodeDisplay(open);
    QVERIFY(rig.startStreaming([=]() -> std::optional<MeterSimulator::Step> {
        const int n = (*played)++;
        const ReadingFrame& f = n < 4 ? volts : n < 10 ? openFrame : kilohms;
        return MeterSimulator::Step{{f.begin(), f.end()}, 250ms};
    }));
    std::vector<MaxMinBoxes> boxes;
    connect(&rig.session, &MeterSession::maxMinChanged, this,
            [&](const MaxMinBoxes& b) { boxes.push_back(b); });
    QTRY_VERIFY_WITH_TIMEOUT(!rig.shown.empty() && rig.shown.back().reading.value == 4.7, 20000);

    bool sawOverloadOnly = false;
    for (const MaxMinBoxes& b : boxes) {
        // Once the volts are gone they never come back.
        if (b.maxValue == QStringLiteral("0L")) {
            sawOverloadOnly = true;
            QCOMPARE(b.minValue, QStringLiteral("0L"));
        }
        if (sawOverloadOnly)
            QVERIFY2(!b.maxValue.endsWith(u'V') && !b.minValue.endsWith(u'V'),
                     qPrintable(b.minValue));
    }
    QVERIFY(sawOverloadOnly);
    QCOMPARE(rig.session.maxMinBoxes().maxValue, QStringLiteral("4.700K\u03A9"));
    QCOMPARE(rig.session.maxMinBoxes().minValue, QStringLiteral("4.700K\u03A9"));
    QCOMPARE(rig.session.minValue(), 4.7);
}

void TestMeterSession::resetKeepsAWaitingSampleAsTheFirst()
{
    SessionRig rig;
    QSignalSpy resets(&rig.session, &MeterSession::recordingReset);
    QVERIFY(rig.startStreaming(steadySource(frameFor(2.5, 1, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= 2, 15000);
    // The meter's next frame waits at once; the clock shows it 500 ms later.
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.sampleWaiting(), 3000);
    const std::size_t shownBefore = rig.shown.size();

    rig.session.reset();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(int(rig.session.store().count()), 0); // it goes in when it is shown
    QCOMPARE(int(rig.session.store().modeStart()), 0);
    QVERIFY(!rig.session.isPaused());
    QCOMPARE(rig.session.maxMinBoxes().maxValue, QString()); // a new run: boxes cleared
    QVERIFY(rig.session.sampleWaiting());

    // It is shown first, as row 0 of the new recording, and its run starts at slot 0.
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() > shownBefore, 5000);
    const Shown& first = rig.shown[shownBefore];
    QCOMPARE(first.index, quint64(0));
    QCOMPARE(first.modeStart, 0);
    QCOMPARE(first.count, 1);
    QCOMPARE(first.reading.value, 2.5);
    QCOMPARE(rig.session.store().value(0), 2.5);
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() > shownBefore + 1, 5000);
    QCOMPARE(rig.shown[shownBefore + 1].index, quint64(1));
    QCOMPARE(rig.shown[shownBefore + 1].count, 2);
}

void TestMeterSession::resetRacingTheMeterKeepsListAndStoreEqual()
{
    // Resets at varied moments, some the instant a frame arrives (a new sample
    // waits then), some while a hand-over is queued: after each, the rows the
    // views were given since the Reset are exactly the store's samples.
    SessionRig rig;
    quint64 rowsSinceReset = 0;
    connect(&rig.session, &MeterSession::sampleRecorded, this,
            [&](const MeterReading&, quint64 index) {
                QCOMPARE(index, rowsSinceReset);
                ++rowsSinceReset;
            });
    bool resetOnNextFrame = false;
    connect(&rig.session, &MeterSession::frameAccepted, this, [&] {
        if (!resetOnNextFrame)
            return;
        resetOnNextFrame = false;
        rig.session.reset();
        rowsSinceReset = 0;
    });
    QVERIFY(rig.startStreaming(
        cyclingSource({frameFor(1.5, 1, {A::Volt}), frameFor(2.5, 1, {A::Volt})})));
    std::mt19937 rng(11);
    for (int cycle = 0; cycle < 12; ++cycle) {
        QTest::qWait(200 + int(rng() % 700));
        switch (cycle % 3) {
        case 0:
            resetOnNextFrame = true;
            QTRY_VERIFY_WITH_TIMEOUT(!resetOnNextFrame, 5000);
            break;
        case 1:
            std::this_thread::sleep_for(600ms); // the hand-over queues, unseen
            rig.session.reset();
            rowsSinceReset = 0;
            break;
        default:
            rig.session.reset();
            rowsSinceReset = 0;
        }
        QCOMPARE(quint64(rig.session.store().count()), rowsSinceReset);
        QTest::qWait(int(rng() % 1200));
        QCOMPARE(quint64(rig.session.store().count()), rowsSinceReset);
        QCOMPARE(rig.session.samplesRecorded(), rowsSinceReset);
    }
    rig.session.stop();
    QCOMPARE(quint64(rig.session.store().count()), rowsSinceReset);
    QVERIFY(rig.shown.size() >= 6);
}

void TestMeterSession::rowIsTheMetersReadingAtTheRowsTime()
{
    // The meter changes its value every 2 s (8 frames), and 6 samples a minute
    // are recorded: one every 10 s. Each row must hold what the meter sent last
    // before the row's time (or, a frame being read, the one before), and be
    // that fresh when it is shown: not the value of a slot earlier.
    struct Sent {
        qint64 atMs; // when its last byte went out, on the wall clock
        double value;
    };
    std::mutex mutex;
    std::vector<Sent> sent;
    auto played = std::make_shared<int>(0);
    auto values = std::make_shared<std::vector<double>>();
    auto source = [played, values]() -> std::optional<MeterSimulator::Step> {
        const double value = 1.0 + double((*played)++ / 8);
        values->push_back(value);
        const ReadingFrame f = frameFor(value, 0, {A::Volt, A::DC});
        return MeterSimulator::Step{{f.begin(), f.end()}, 250ms};
    };
    auto written = std::make_shared<std::size_t>(0);
    auto stepWritten = [&, written, values](std::chrono::steady_clock::time_point) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::lock_guard lock(mutex);
        sent.push_back({now, (*values)[(*written)++]});
    };

    SessionRig rig;
    QVERIFY(rig.meterOpened);
    struct Row {
        double value;
        qint64 atMs;
        qint64 shownMs;
    };
    std::vector<Row> rows;
    connect(
        &rig.session, &MeterSession::sampleRecorded, this,
        [&](const MeterReading& r, quint64, const LocalTime& at) {
            rows.push_back({r.value, at.msecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch()});
        });
    QVERIFY(rig.session.start(rig.port(), 6));
    rig.meter.start(source, stepWritten);
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3, 60000);
    rig.session.stop();
    rig.meter.stop();

    std::lock_guard lock(mutex);
    for (const Row& row : rows) {
        // The frames sent before the row's time (the stamp is taken after the
        // last byte was read, so never before it was sent).
        std::vector<double> before;
        for (const Sent& s : sent)
            if (s.atMs <= row.atMs)
                before.push_back(s.value);
        QVERIFY(!before.empty());
        const double last = before.back();
        const double previous = before.size() > 1 ? before[before.size() - 2] : last;
        QVERIFY2(row.value == last || row.value == previous,
                 qPrintable(QStringLiteral("row %1 at %2: the meter sent %3 last")
                                .arg(row.value)
                                .arg(row.atMs)
                                .arg(last)));
        // Shown at its slot with the newest reading: a frame or two old at most
        // (generously bounded for a loaded machine), never the slot before's.
        QVERIFY2(
            row.shownMs >= row.atMs && row.shownMs - row.atMs < 3000,
            qPrintable(QStringLiteral("shown %1 ms after its time").arg(row.shownMs - row.atMs)));
    }
    // The values did change between rows: the check above saw more than one.
    QVERIFY(rows.back().value > rows.front().value);
}

void TestMeterSession::graphReadsTheStoreWhileItWraps()
{
    // The graph reads the store's arrays whenever it paints; the store wraps
    // every 3 samples here. Everything that touches the store runs on this
    // thread (ThreadSanitizer sees to it), and each picture matches the store.
    SessionRig rig;
    rig.session.setStoreWrap(3);
    int pictures = 0;
    QString mismatch;
    QTimer painter;
    painter.setInterval(5);
    connect(&painter, &QTimer::timeout, this, [&] {
        const SampleStore& store = rig.session.store();
        TrendView view;
        view.mode = Mode::DcVolt;
        view.maxValue = rig.session.maxValue();
        view.minValue = rig.session.minValue();
        view.client = QSize(300, 200);
        const TrendPicture picture = trendPicture(store, view);
        ++pictures;
        // One time label, the first sample's, for the few samples of a run.
        const bool drawn = store.count() > store.modeStart();
        const bool labelled = picture.timeLabels.size() == (drawn ? 1u : 0u) &&
                              (!drawn || picture.timeLabels.front().text ==
                                             timeLabelText(store.time(store.modeStart())));
        if (!labelled && mismatch.isEmpty())
            mismatch = QStringLiteral("%1 time labels for %2 samples")
                           .arg(picture.timeLabels.size())
                           .arg(store.count() - store.modeStart());
    });
    int wraps = 0;
    connect(&rig.session, &MeterSession::sampleRecorded, this,
            [&](const MeterReading&, quint64 index) {
                QCOMPARE(int(rig.session.store().count()), int(index % 3) + 1);
                if (index > 0 && index % 3 == 0)
                    ++wraps;
            });
    QVERIFY(rig.startStreaming(
        cyclingSource({frameFor(1.5, 1, {A::Volt, A::DC}), frameFor(-2.5, 1, {A::Volt, A::DC})})));
    painter.start();
    QTRY_VERIFY_WITH_TIMEOUT(wraps >= 2, 20000);
    painter.stop();
    rig.session.stop();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(pictures > 10);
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
    QVERIFY(rig.failures.empty());
    QVERIFY(rig.session.threadsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.samplesRecorded() > recorded + 1, 5000);
    // Stop keeps the recording: the new samples continue it.
    QCOMPARE(rig.shown.back().index, rig.session.samplesRecorded() - 1);
    QCOMPARE(quint64(rig.session.store().count()), rig.session.samplesRecorded());
}

void TestMeterSession::failedStartsSayWhy_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<StartFailure::Step>("step");
    QTest::addColumn<QString>("says"); // in the reason; empty: no reason at all
    QTest::addColumn<int>("baud");     // 0: the family's own
    const auto openPort = StartFailure::Step::OpenPort;
    QTest::newRow("no port found at start-up") << "COM0" << openPort << "no such device" << 0;
    QTest::newRow("a missing path") << "/dev/ttyNOPE9" << openPort << "no such device" << 0;
    QTest::newRow("not a terminal device") << "/dev/null" << openPort << "not a serial port" << 0;
    QTest::newRow("a directory") << "/tmp" << openPort << "/tmp" << 0;
    QTest::newRow("no port chosen") << "" << StartFailure::Step::NoPort << "" << 0;
    // The meter's own port ("meter"), at a speed no line is set to: refused, never
    // read at another.
    QTest::newRow("a speed the line table does not know")
        << "meter" << openPort << "cannot be set to 57600 baud (only 300, 600, 1200" << 57600;
}

void TestMeterSession::failedStartsSayWhy()
{
    QFETCH(QString, port);
    QFETCH(StartFailure::Step, step);
    QFETCH(QString, says);
    QFETCH(int, baud);
    SessionRig rig;
    if (port == QLatin1String("meter"))
        port = rig.port();
    rig.session.setBaud(baud);
    QSignalSpy started(&rig.session, &MeterSession::started);
    QVERIFY(!rig.session.start(port, 120));
    QCOMPARE(rig.failures.size(), std::size_t(1));
    QVERIFY(rig.failures[0].step == step);
    const QString reason = rig.failures[0].reason;
    if (says.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(says), qPrintable(reason));
    QVERIFY2(!reason.contains(QLatin1Char('\n')), qPrintable(reason)); // the programs lay it out
    QCOMPARE(started.count(), 0);
    QVERIFY(!rig.session.isRunning());
    QVERIFY(!rig.session.threadsRunning());

    // A second Start tries again rather than claiming the port is open.
    QVERIFY(!rig.session.start(port, 120));
    QCOMPARE(rig.failures.size(), std::size_t(2));
    QVERIFY(rig.failures.back().step == step);
}

void TestMeterSession::startWhileRunningIsRefused()
{
    SessionRig rig;
    MeterPort otherProgram;
    std::error_code error;
    QVERIFY(otherProgram.openPort(rig.meter.portPath(), error));
    QVERIFY(!rig.start());
    QVERIFY(rig.failures.back().step == StartFailure::Step::OpenPort);
    QVERIFY2(rig.failures.back().reason.contains(QStringLiteral("busy")),
             qPrintable(rig.failures.back().reason));
    otherProgram.closePort();

    QVERIFY(rig.start());
    QVERIFY(!rig.start());
    QVERIFY(rig.failures.back().step == StartFailure::Step::AlreadyOpen);
    QVERIFY(rig.session.threadsRunning()); // the running connection is untouched
}

void TestMeterSession::unpluggedLineIsReportedAndRecordingResumes()
{
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/meter");
    auto meter = std::make_unique<MeterSimulator>();
    std::error_code error;
    QVERIFY(meter->open(error));
    QVERIFY(QFile::link(QString::fromStdString(meter->portPath()), link));
    meter->start(steadySource(frameFor(1.5, 1, {A::Volt})));

    MeterSession session;
    std::vector<quint64> indices;
    std::vector<QString> events;
    connect(&session, &MeterSession::sampleRecorded, this,
            [&](const MeterReading&, quint64 index) { indices.push_back(index); });
    connect(&session, &MeterSession::lineLost, this,
            [&](const QString& reason) { events.push_back("lost: " + reason); });
    connect(&session, &MeterSession::lineRestored, this, [&] { events.push_back("restored"); });
    QVERIFY(session.start(link, 120));
    QTRY_VERIFY_WITH_TIMEOUT(indices.size() >= 2, 10000);

    meter->hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), std::size_t(1), 3000);
    QVERIFY(events[0].startsWith(QStringLiteral("lost: ")));
    QVERIFY(session.isRunning()); // still recording, waiting for the meter
    QVERIFY(!session.portOpen()); // the reader tries the path again, but holds nothing
    QVERIFY(session.threadsRunning());
    QVERIFY(!session.start(link, 120)); // a connection is under way all the same
    const std::size_t rowsBefore = indices.size();

    MeterSimulator replugged;
    QVERIFY(replugged.open(error));
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QString::fromStdString(replugged.portPath()), link));
    replugged.start(steadySource(frameFor(2.5, 1, {A::Volt})));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), std::size_t(2), 3000);
    QCOMPARE(events[1], QStringLiteral("restored"));
    QVERIFY(session.portOpen());
    // Rows resume without a Start, and the recording goes on counting.
    QTRY_VERIFY_WITH_TIMEOUT(indices.size() > rowsBefore + 1, 10000);
    for (std::size_t i = 0; i < indices.size(); ++i)
        QCOMPARE(indices[i], quint64(i));
    session.stop();
    replugged.stop();
}

void TestMeterSession::lineLostFollowsTheSampleTakenBeforeIt_data()
{
    QTest::addColumn<bool>("stopAfterTheLoss");
    QTest::newRow("the sample is shown, then the loss is said") << false;
    QTest::newRow("a Stop after the loss shows nothing more") << true;
}

// A view of the rows and the line's events gets them in the order they happened:
// the sample taken before the loss is shown with it, not an interval later, so
// the loss is said at once and after that sample.
void TestMeterSession::lineLostFollowsTheSampleTakenBeforeIt()
{
    QFETCH(bool, stopAfterTheLoss);
    QStringList events; // outlives the rig, whose end stops the session
    SessionRig rig;
    QVERIFY(rig.meterOpened);
    // 6 a minute: the next slot is 10 s after the first row, so a loss said well
    // before then was not held back for the slot.
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.5, 1, {A::Volt})), 6));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.shown.empty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.sampleWaiting(), 3000);
    connect(&rig.session, &MeterSession::sampleRecorded, this, [&] { events << "row"; });
    connect(&rig.session, &MeterSession::lineLost, this, [&] { events << "lost"; });
    connect(&rig.session, &MeterSession::stopped, this, [&] { events << "stopped"; });
    const std::size_t shownBefore = rig.shown.size();

    QElapsedTimer sinceHangUp;
    sinceHangUp.start();
    rig.meter.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("lost")), 15000);
    QVERIFY2(sinceHangUp.elapsed() < 6000, QByteArray::number(sinceHangUp.elapsed()));
    QCOMPARE(events, QStringList({"row", "lost"}));
    QCOMPARE(rig.shown.size(), shownBefore + 1);
    QCOMPARE(rig.shown.back().reading.value, 1.5);
    QVERIFY(!rig.session.sampleWaiting());

    if (stopAfterTheLoss) {
        rig.session.stop();
        QCOMPARE(events, QStringList({"row", "lost", "stopped"}));
        QCOMPARE(rig.shown.size(), shownBefore + 1);
    }
}

namespace {

QStringList journalLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool fileEndsWithWholeRow(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().endsWith('\n');
}

} // namespace

namespace {

// What a meter of `speaking` sends for `show`: the segment frames from the
// display encoder the older tests use, the others from their family's encoder
// (empty while it is not there).
std::vector<std::uint8_t> familyFrame(Protocol speaking, const SimulatedShow& show)
{
    if (speaking == Protocol::Fs9721) {
        const ReadingFrame f = frameFor(show.value, show.decimals, {A::Volt});
        return {f.begin(), f.end()};
    }
    return encodeFamilyFrame(speaking, show);
}

} // namespace

void TestMeterSession::familyIsReadAndItsFramesHandedOn_data()
{
    QTest::addColumn<int>("session");
    QTest::addColumn<int>("speaking");
    QTest::addColumn<bool>("read");
    // The polled family too: the simulated meter answers each request with a frame.
    for (const ProtocolFamily* family : protocolFamilies())
        QTest::newRow(std::string(family->name).c_str())
            << int(family->id) << int(family->id) << true;
    QTest::newRow("15-byte look-alike to a segment session")
        << int(Protocol::Fs9721) << int(Protocol::Dtm0660) << false;
    QTest::newRow("segment frames to a 15-byte session")
        << int(Protocol::Dtm0660) << int(Protocol::Fs9721) << false;
}

void TestMeterSession::familyIsReadAndItsFramesHandedOn()
{
    QFETCH(int, session);
    QFETCH(int, speaking);
    QFETCH(bool, read);
    const SimulatedShow first{.value = 1.5, .decimals = 1, .mode = Mode::DcVolt};
    const SimulatedShow second{.value = 2.5, .decimals = 1, .mode = Mode::DcVolt};
    const std::vector<std::uint8_t> a = familyFrame(Protocol(speaking), first);
    const std::vector<std::uint8_t> b = familyFrame(Protocol(speaking), second);
    if (a.empty() || b.empty())
        QFAIL("this family's encoder sends nothing for the show");

    SessionRig rig{Protocol(speaking)};
    QVERIFY(rig.meterOpened);
    rig.session.setProtocol(Protocol(session));
    // A window's session: the repeats of a are skipped, compared as the family's frames.
    rig.session.setRepeatedFramesSkipped(true);
    std::vector<MeterFrame> frames;
    connect(&rig.session, &MeterSession::meterFrameAccepted, this,
            [&](const MeterFrame& f) { frames.push_back(f); });
    PlayScript script;
    script.bytes(a, 250ms).bytes(a, 250ms).bytes(a, 250ms).bytes(b, 250ms);
    QVERIFY(rig.startStreaming(script.source(), 600));
    QVERIFY(rig.meter.waitUntilFinished(10000ms));
    if (!read) {
        QTest::qWait(500);
        QVERIFY(frames.empty());
        QVERIFY(rig.frames.empty());
        QVERIFY(rig.shown.empty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), std::size_t(2), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.shown.empty() && rig.shown.back().reading.value == 2.5, 5000);
    QCOMPARE(frames[0].protocol, Protocol(session));
    // A 7-bit line hands its characters over with bit 7 (the parity bit) cleared.
    const auto asRead = [&](std::vector<std::uint8_t> sent) {
        if (protocolFamily(Protocol(session)).line.dataBits == 7)
            std::ranges::for_each(sent, [](std::uint8_t& c) { c &= 0x7F; });
        return sent;
    };
    QVERIFY(std::ranges::equal(frames[0].span(), asRead(a)));
    QVERIFY(std::ranges::equal(frames[1].span(), asRead(b)));
    QCOMPARE(rig.shown.back().reading.mode, Mode::DcVolt);
    // Only the segment family's frames are also segment frames.
    QCOMPARE(rig.frames.size(), Protocol(session) == Protocol::Fs9721 ? std::size_t(2) : 0u);
}

void TestMeterSession::repeatedFramesAreSkippedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("skipped");
    QTest::newRow("a window: a frame when the display changed or came back") << true;
    QTest::newRow("a recorder of every frame: all of them") << false;
}

void TestMeterSession::repeatedFramesAreSkippedOnlyWhenAsked()
{
    QFETCH(bool, skipped);
    const ReadingFrame a = frameFor(1.5, 1, {A::Volt});
    const ReadingFrame b = frameFor(2.5, 1, {A::Volt});
    // a five times, a pause long enough to count as silence, a three times, then b.
    constexpr int beforeSilence = 5;
    constexpr int afterSilence = 3;
    auto played = std::make_shared<int>(0);
    auto script = [=]() -> std::optional<MeterSimulator::Step> {
        const int n = (*played)++;
        const ReadingFrame& f = n < beforeSilence + afterSilence ? a : b;
        const auto pause = n == beforeSilence - 1 ? std::chrono::milliseconds(1500)
                                                  : std::chrono::milliseconds(250);
        return MeterSimulator::Step{{f.begin(), f.end()}, pause};
    };

    SessionRig rig;
    QVERIFY(rig.meterOpened);
    ReaderSettings settings;
    settings.silenceAfter = std::chrono::milliseconds(800);
    rig.session.setReaderSettings(settings);
    rig.session.setRepeatedFramesSkipped(skipped);
    // Frames handed over when the window would blank: a silence or a lost line
    // (a pseudo-terminal idle that long may read as hung up).
    std::vector<std::size_t> blanks;
    connect(&rig.session, &MeterSession::silenceChanged, this, [&](bool silent) {
        if (silent)
            blanks.push_back(rig.frames.size());
    });
    connect(&rig.session, &MeterSession::lineLost, this,
            [&] { blanks.push_back(rig.frames.size()); });
    QVERIFY(rig.startStreaming(script));
    const std::size_t firstB = beforeSilence + afterSilence;
    QTRY_VERIFY_WITH_TIMEOUT(std::find(rig.frames.begin(), rig.frames.end(), b) != rig.frames.end(),
                             15000);
    QTest::qWait(1000); // b goes on
    rig.session.stop();

    QVERIFY(!blanks.empty());
    if (skipped) {
        // The frame after the pause is shown again: the window blanked meanwhile.
        QCOMPARE(rig.frames, (std::vector<ReadingFrame>{a, a, b}));
        QCOMPARE(blanks[0], std::size_t(1));
    } else {
        QVERIFY2(rig.frames.size() > firstB + 1, qPrintable(QString::number(rig.frames.size())));
        QCOMPARE(std::count(rig.frames.begin(), rig.frames.end(), a), qsizetype(firstB));
        QCOMPARE(blanks[0], std::size_t(beforeSilence));
    }
}

// A recorder of every frame writes each frame's reading at the time the frame
// arrived, however late the GUI thread gets to it: here it is held up for 2 s
// while the meter sends.
void TestMeterSession::everyFrameCarriesItsArrivalTime()
{
    constexpr int frames = 6;
    std::mutex mutex;
    std::vector<qint64> sentAt; // when frame i's last byte went out, on the wall clock
    auto stepWritten = [&](std::chrono::steady_clock::time_point) {
        std::lock_guard lock(mutex);
        sentAt.push_back(QDateTime::currentMSecsSinceEpoch());
    };
    PlayScript script;
    for (int i = 0; i < frames; ++i)
        script.frame(frameFor(1.0 + i, 0, {A::Volt, A::DC}), 200ms);

    SessionRig rig;
    QVERIFY(rig.meterOpened);
    rig.session.setRepeatedFramesSkipped(false);
    struct Row {
        double value;
        qint64 atMs;
    };
    std::vector<Row> rows;
    connect(&rig.session, &MeterSession::frameRead, this,
            [&](const MeterReading& r, const LocalTime& at) {
                rows.push_back({r.value, at.msecsSinceEpoch()});
            });
    QVERIFY(rig.start());
    rig.meter.start(script.source(), stepWritten);
    std::this_thread::sleep_for(2000ms); // the GUI thread is busy elsewhere
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), std::size_t(frames), 10000);
    rig.session.stop();

    std::lock_guard lock(mutex);
    QCOMPARE(sentAt.size(), std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        QCOMPARE(rows[i].value, 1.0 + i);
        // Stamped once read whole, a frame's time after its last byte at most
        // (generously bounded for a loaded machine); never when the GUI thread
        // got to it, 2 s later for the first ones.
        const qint64 late = rows[i].atMs - sentAt[i];
        QVERIFY2(late < 800,
                 qPrintable(
                     QStringLiteral("frame %1 stamped %2 ms after it was sent").arg(i).arg(late)));
    }
}

void TestMeterSession::journalHoldsTheRowsAndResetStartsANewFile()
{
    QTemporaryDir dir;
    SessionRig rig;
    rig.session.setJournalDirectory(dir.path() + QStringLiteral("/recordings"));
    JournalSeen seen(rig.session);
    QStringList& started = seen.started;
    std::vector<QByteArray>& rows = seen.rows;

    QVERIFY(rig.startStreaming(switchingSource(
        frameFor(1.234, 3, {A::Volt}), 6, encodeDisplay(displayForValue(1e9, 0).with(A::Ohm)))));
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(QFileInfo(started[0])
                .fileName()
                .contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.tsv$")));
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 5, 15000);

    rig.session.reset();
    const std::size_t rowsBeforeReset = rows.size();
    QTRY_COMPARE(started.size(), 2);
    QVERIFY(started[1] != started[0]);
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= rowsBeforeReset + 2, 10000);
    rig.session.stop();
    QTRY_VERIFY(rig.session.journalSettled());

    // Each file: the header, then exactly the rows recorded into it.
    const QStringList first = journalLines(started[0]);
    QCOMPARE(first.value(0), QStringLiteral("Time\tIndex\tValue\tNumber\tFunction\tUnit"));
    QCOMPARE(first.size(), int(rowsBeforeReset) + 1);
    for (std::size_t i = 0; i < rowsBeforeReset; ++i)
        QCOMPARE(first[int(i) + 1] + u'\n', QString::fromUtf8(rows[i]));
    const QStringList second = journalLines(started[1]);
    QCOMPARE(second.size(), int(rows.size() - rowsBeforeReset) + 1);
    QCOMPARE(second[1].section(u'\t', 1, 1), QStringLiteral("0")); // Reset counts from 0 again
    // An overload has no number.
    bool sawOverload = false;
    for (const QString& line : first + second)
        if (line.section(u'\t', 2, 2) == QStringLiteral("0L")) {
            sawOverload = true;
            QCOMPARE(line.section(u'\t', 3, 3), QString());
        }
    QVERIFY(sawOverload);
}

void TestMeterSession::journalKeepsEveryShownRowWhenKilled()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steadySource(frameFor(3.3, 1, {A::Volt, A::DC})));
    QTemporaryDir dir;

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(JOURNAL_CHILD),
                {QString::fromStdString(meter.portPath()), dir.path()});
    QVERIFY(child.waitForStarted(5000));
    QStringList shown;
    QString journal;
    QElapsedTimer t;
    t.start();
    while (shown.size() < 5 && t.elapsed() < 20000) {
        child.waitForReadyRead(500);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).chopped(1);
            if (line.startsWith(QStringLiteral("journal ")))
                journal = line.mid(8);
            else
                shown << line;
        }
    }
    QVERIFY2(shown.size() >= 5, qPrintable(QString::number(shown.size())));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(5000));
    // Whatever arrived on stdout after the last read was shown too.
    for (const QByteArray& rest : child.readAllStandardOutput().split('\n'))
        if (!rest.isEmpty())
            shown << QString::fromUtf8(rest);

    // Every row shown had been handed to the journal's thread; all but the last
    // were shown half a second before the next, long after their write. The
    // last may have been on its way still when the kill came: if it is not in
    // the file, nothing after it is, and the file ends with a whole row.
    const QStringList lines = journalLines(journal);
    QVERIFY(!lines.isEmpty());
    QVERIFY(fileEndsWithWholeRow(journal));
    for (const QString& row : shown.mid(0, shown.size() - 1))
        QVERIFY2(lines.contains(row), qPrintable(row));
    if (!lines.contains(shown.last()))
        QCOMPARE(lines.last(), shown.at(shown.size() - 2));
    meter.stop();
}

void TestMeterSession::unwritableJournalIsSaidOnceAndRecordingGoesOn()
{
    QTemporaryDir dir;
    // A file where the folder should be.
    QFile blocker(dir.path() + QStringLiteral("/recordings"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SessionRig rig;
    rig.session.setJournalDirectory(blocker.fileName());
    QStringList failures;
    connect(&rig.session, &MeterSession::journalFailed, this,
            [&](const QString& reason) { failures << reason; });
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.0, 0, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= 3, 10000);
    QTRY_VERIFY(rig.session.journalSettled());
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(blocker.fileName()), qPrintable(failures[0]));
    QVERIFY2(failures[0].contains(QStringLiteral("Not a directory")), qPrintable(failures[0]));
    QVERIFY(rig.session.journalPath().isEmpty());
}

void TestMeterSession::journalDeletedOrReplacedGoesOnInANewFile_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced by another file") << true;
}

// Rows written on into a file no name leads to would be lost with it.
void TestMeterSession::journalDeletedOrReplacedGoesOnInANewFile()
{
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    SessionRig rig;
    rig.session.setJournalDirectory(dir.path());
    JournalSeen seen(rig.session);
    QStringList& started = seen.started;
    std::vector<QByteArray>& rows = seen.rows;
    QStringList continued;
    connect(&rig.session, &MeterSession::journalContinued, this,
            [&](const QString& path, const QString& why) { continued << path << why; });
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.5, 3, {A::Volt, A::DC}))));
    QTRY_COMPARE(started.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 2, 10000);

    // The rows shown so far are written; none is shown before the file goes.
    QTRY_VERIFY(rig.session.journalSettled());
    const QString first = started[0];
    const std::size_t before = rows.size();
    if (replaced) {
        QFile other(first + QStringLiteral(".other"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's file\n");
        other.close();
        QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(),
                         QFile::encodeName(first).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(first));
    }
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= before + 3, 10000);
    rig.session.stop();
    QTRY_VERIFY(rig.session.journalSettled());

    // Said once, with the new file; every row after the loss is in it.
    QTRY_COMPARE(continued.size(), 2);
    QVERIFY(continued[0] != first);
    QVERIFY2(continued[1].contains(first), qPrintable(continued[1]));
    const QStringList lines = journalLines(continued[0]);
    QCOMPARE(lines.value(0), QString::fromUtf8(journalHeader()).trimmed());
    QCOMPARE(lines.size(), int(rows.size() - before) + 1);
    for (std::size_t i = before; i < rows.size(); ++i)
        QCOMPARE(lines[int(i - before) + 1] + u'\n', QString::fromUtf8(rows[i]));
    if (replaced) {
        QFile other(first);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("someone else's file\n"));
    }
}

// A full disk: the journal keeps whole rows only and says so once; the recording
// goes on in memory, and on disk in a new file once there is room again.
void TestMeterSession::journalOnAFullDiskKeepsWholeRowsAndGoesOnWithRoom()
{
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));

    // The file itself: rows until the disk is full, the last of them whole.
    {
        Journal journal;
        QString reason;
        QVERIFY2(journal.open(disk.path(), LocalTime::now(), reason), qPrintable(reason));
        QVERIFY(disk.fill());
        const QByteArray row = "12345\t1.500\tDCV V\t08:00:00:000\t2024-03-05\t1.5\n";
        int written = 0;
        Journal::Append appended = Journal::Append::Written;
        while (written < 10000 &&
               (appended = journal.append(row, reason)) == Journal::Append::Written)
            ++written;
        QCOMPARE(appended, Journal::Append::Failed);
        QVERIFY2(reason.contains(QStringLiteral("No space left on device")), qPrintable(reason));
        const QString path = journal.path();
        journal.close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), journalHeader() + row.repeated(written));
        QVERIFY(file.remove());
        QVERIFY(disk.empty());
    }

    // The session on a disk full from the start.
    QVERIFY(disk.fill());
    SessionRig rig;
    rig.session.setJournalDirectory(disk.path());
    rig.session.setJournalRetryInterval(100);
    QStringList failures;
    QStringList continued;
    connect(&rig.session, &MeterSession::journalFailed, this,
            [&](const QString& reason) { failures << reason; });
    connect(&rig.session, &MeterSession::journalContinued, this,
            [&](const QString& path, const QString&) { continued << path; });
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.5, 3, {A::Volt, A::DC}))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= 3, 10000);
    QTRY_VERIFY(rig.session.journalSettled());
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(QStringLiteral("No space left on device")),
             qPrintable(failures[0]));
    QVERIFY(continued.isEmpty());
    QCOMPARE(disk.entries(), QStringList()); // no headless file left behind

    QVERIFY(disk.empty());
    QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, 10000);
    const std::size_t from = rig.shown.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= from + 2, 10000);
    rig.session.stop();
    QTRY_VERIFY(rig.session.journalSettled());
    QCOMPARE(failures.size(), 1);
    const QStringList lines = journalLines(continued[0]);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.value(0), QString::fromUtf8(journalHeader()).trimmed());
}

void TestMeterSession::journalSyncsOffTheGuiThread()
{
    // A disk that takes its time over a sync: here it takes until the test says.
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    int syncs = 0;
    std::thread::id syncThread;
    auto slowSync = [&] {
        std::unique_lock lock(mutex);
        ++syncs;
        syncThread = std::this_thread::get_id();
        wake.wait(lock, [&] { return released; });
    };
    auto syncsSeen = [&] {
        std::lock_guard lock(mutex);
        return syncs;
    };

    QTemporaryDir dir;
    SessionRig rig;
    // Before the rig goes: its journal's last sync waits for this.
    auto release = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    });
    rig.session.setJournalDirectory(dir.path());
    rig.session.setJournalSync(50ms, slowSync);
    QVERIFY(rig.startStreaming(steadySource(frameFor(4.5, 1, {A::Volt}))));
    QTRY_VERIFY(!rig.session.journalPath().isEmpty());
    const QString path = rig.session.journalPath();
    QTRY_VERIFY_WITH_TIMEOUT(syncsSeen() >= 1, 10000);
    {
        std::lock_guard lock(mutex);
        QVERIFY(syncThread != std::this_thread::get_id());
    }

    // The sync hangs; the window goes on recording, and the rows go on into the
    // file: the writing thread does not wait for the sync thread.
    const std::size_t before = rig.shown.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.shown.size() >= before + 2, 10000);
    QTRY_COMPARE(journalLines(path).size(), int(rig.shown.size()) + 1);
    // Stop does not wait for the disk either: the last sync is the disk thread's.
    rig.session.stop();
    QTRY_VERIFY(rig.session.journalSettled());
    QCOMPARE(syncsSeen(), 1);
    QCOMPARE(journalLines(path).size(), int(rig.shown.size()) + 1);
}

// The disk holds the journal's writing thread up from the start (a slow USB
// stick, a network home): the window records and shows rows all the same, no
// file is there yet, and once the disk lets go every row shown is in the file,
// in order.
void TestMeterSession::journalWritesOffTheGuiThread()
{
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::set<std::thread::id> writers;
    auto heldDisk = [&] {
        std::unique_lock lock(mutex);
        writers.insert(std::this_thread::get_id());
        wake.wait_for(lock, 60s, [&] { return released; });
    };
    auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    };

    QTemporaryDir dir;
    SessionRig rig;
    auto releaseAtEnd = qScopeGuard(release); // before the rig goes
    rig.session.setJournalDirectory(dir.path());
    rig.session.setJournalDiskHook(heldDisk);
    JournalSeen seen(rig.session);
    QStringList& started = seen.started;
    std::vector<QByteArray>& rows = seen.rows;
    QVERIFY(rig.startStreaming(steadySource(frameFor(2.5, 1, {A::Volt, A::DC}))));
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3, 10000);
    QVERIFY(started.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    release();
    QTRY_COMPARE(started.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 5, 10000);
    rig.session.stop();
    QTRY_VERIFY(rig.session.journalSettled());
    const QStringList lines = journalLines(started[0]);
    QCOMPARE(lines.size(), int(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(lines[int(i) + 1] + u'\n', QString::fromUtf8(rows[i]));
    std::lock_guard lock(mutex);
    QVERIFY(!writers.empty());
    QVERIFY(!writers.contains(std::this_thread::get_id()));
}

QTEST_GUILESS_MAIN(TestMeterSession)
#include "tst_meter_session.moc"
