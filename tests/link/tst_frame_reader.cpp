// The reader thread against a simulated meter on a pseudo-terminal: the real
// port code, the real framing and the real time-outs.

#include "core/meter/meter_display.h"
#include "link/encoders/simulated_show.h"
#include "link/frame_reader.h"
#include "link/meter_port.h"
#include "link/meter_simulator.h"
#include "link/open_error.h"
#include "test_families.h"
#include "thread_wakeups.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

ReadingFrame voltFrame(double value)
{
    return encodeDisplay(displayForValue(value, 2).with(Annunciator::Volt).with(Annunciator::DC));
}

double valueOf(const ReadingFrame& frame)
{
    ReadingFrame copy = frame;
    MeterReading reading;
    decodeDigits(copy, reading);
    return reading.value;
}

// A polled meter on a pseudo-terminal of its own: counts the requests it gets
// and, while it answers, answers each with the next frame.
class AnsweringMeter {
public:
    AnsweringMeter()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        termios raw{};
        ::tcgetattr(master_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master_, TCSANOW, &raw);
        path_ = ::ptsname(master_);
        // Held open so that the line stays up between the reader's opens.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~AnsweringMeter()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : {slave_, master_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    const std::string& portPath() const { return path_; }
    bool opened() const { return slave_ >= 0; }
    int requests() const { return requests_.load(); }
    void setAnswering(bool answering) { answering_ = answering; }

private:
    void serve()
    {
        int counts = 100;
        while (!stopping_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            std::array<std::uint8_t, 64> got{};
            const ssize_t n = ::read(master_, got.data(), got.size());
            for (ssize_t i = 0; i < n; ++i) {
                if (got[std::size_t(i)] != test_families::Ask[0])
                    continue;
                ++requests_;
                if (!answering_)
                    continue;
                const auto answer = test_families::hashFrame(counts++);
                (void)::write(master_, answer.data(), answer.size());
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> answering_{true};
    std::atomic<int> requests_{0};
};

// A reader thread on one end of a pseudo-terminal, a simulated meter on the other.
class ReaderRig {
public:
    // `family` none: the 14-byte segment family, as the session's default.
    // The simulated meter sends at the family's speed: at another the port
    // would receive garbage, as from a UART.
    // `baud` 0: the family's own speed.
    explicit ReaderRig(const ProtocolFamily* family = nullptr, std::int32_t baud = 0)
        : meter(family ? family->id : DefaultProtocol, baud > 0 ? baud
                                                       : family ? family->line.baud
                                                                : 0)
    {
        settings.family = family;
        if (family) {
            LineSettings line = family->line;
            line.baud = meter.baud();
            port.setLine(line, family->hostSends);
        }
        std::error_code error;
        opened = meter.open(error) && port.openPort(meter.portPath(), error);
        openError = error.message();
        hooks.meterFrameSink = [this](const ArrivedFrame& arrived) {
            std::lock_guard lock(mutex);
            meterFrames.push_back(arrived.frame);
            if (arrived.frame.protocol == Protocol::Fs9721 &&
                arrived.frame.size == ReadingFrame{}.size()) {
                ReadingFrame f{};
                std::copy_n(arrived.frame.bytes.begin(), f.size(), f.begin());
                frames.push_back(f);
            }
        };
        hooks.readTrace = [this](long received) {
            std::lock_guard lock(mutex);
            reads.push_back(received);
            if (onRead)
                onRead(received);
        };
        hooks.lineLost = [this](const std::string& reason) {
            std::lock_guard lock(mutex);
            events.push_back("lost: " + reason);
        };
        hooks.lineRestored = [this] {
            std::lock_guard lock(mutex);
            events.push_back("restored");
        };
        hooks.silence = [this](bool silent) {
            std::lock_guard lock(mutex);
            events.push_back(silent ? "silent" : "sending");
        };
    }
    ~ReaderRig()
    {
        stopReader();
        meter.stop();
    }

    void startReader()
    {
        recording.running.store(1, std::memory_order_release);
        thread =
            std::thread([this] { runFrameReader(recording, port, assembler, hooks, settings); });
    }

    // Stops the reader as Stop does; returns how long it took.
    std::chrono::milliseconds stopReader()
    {
        const auto start = std::chrono::steady_clock::now();
        recording.running.store(0, std::memory_order_release);
        port.wake();
        if (thread.joinable())
            thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    void play(const PlayScript& script) { meter.start(script.source()); }

    std::vector<ReadingFrame> framesSeen()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<double> valuesSeen()
    {
        std::vector<double> values;
        for (const auto& f : framesSeen())
            values.push_back(valueOf(f));
        return values;
    }
    std::vector<MeterFrame> meterFramesSeen()
    {
        std::lock_guard lock(mutex);
        return meterFrames;
    }
    std::vector<long> readsSeen()
    {
        std::lock_guard lock(mutex);
        return reads;
    }
    std::vector<std::string> eventsSeen()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    bool opened = false;
    std::string openError;
    Recording recording;
    MeterPort port;
    FrameAssembler assembler;
    MeterSimulator meter;
    ReaderHooks hooks;
    ReaderSettings settings;
    std::function<void(long)> onRead; // runs on the reader thread

private:
    std::mutex mutex;
    std::vector<ReadingFrame> frames;
    std::vector<MeterFrame> meterFrames;
    std::vector<long> reads;
    std::vector<std::string> events;
    std::thread thread;
};

} // namespace

class TestFrameReader : public QObject {
    Q_OBJECT

private slots:
    void streamStartingMidFrame();
    void byteLostInsideAFrame();
    void framesGluedAcrossASilenceAreDropped();
    void frameStraddlingALongPauseIsDropped();
    void damagedDigitsAreMirroredButNotSampled();
    void waitingSampleFollowsTheMeterWithItsArrivalTime();
    void pausedReaderReadsNothingAndResumesItsFrame();
    void steadyMeterIsReadFrameByFrame();
    void silenceIsNoticedAndEndsWithTheNextFrame();
    void silentMeterChangesNothingAndStopsPromptly();
    void hungUpLineIsReleasedAndReopenedWhenBack();
    void stopIsPromptWhileWaitingForTheDevice();
    void notASerialDeviceIsRefused();
    void lineSettingsAreRestoredAtClose();
    void openErrorsSayWhy_data();
    void openErrorsSayWhy();

    void otherFamilyIsFramedByContent_data();
    void otherFamilyIsFramedByContent();
    void realFamilyIsReadAtItsLine_data();
    void realFamilyIsReadAtItsLine();
    void wrongFamilyGivesNoReading_data();
    void wrongFamilyGivesNoReading();
    void polledMeterIsAskedAndAnswers();
    void unansweredRequestIsSentAgain();
    void frameIsReadWholeAtTheSpeedInForce();
    void silenceWaitsForTheSlowestFamily_data();
    void silenceWaitsForTheSlowestFamily();
};

void TestFrameReader::streamStartingMidFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    const ReadingFrame first = voltFrame(1.11);
    PlayScript script;
    script.bytes(std::vector<std::uint8_t>(first.begin() + 5, first.end()), 20ms)
        .frame(voltFrame(2.22))
        .frame(voltFrame(3.33));
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(2), 5000);
    QCOMPARE(rig.valuesSeen(), (std::vector<double>{2.22, 3.33}));

    // The newest accepted frame waits as the sample; the store is the GUI
    // thread's, which appends at show time.
    const std::optional<TakenSample> waiting = rig.recording.pending.peek();
    QVERIFY(waiting.has_value());
    QCOMPARE(waiting->reading.value, 3.33);
    QCOMPARE(waiting->reading.mode, Mode::DcVolt);
    QCOMPARE(int(rig.recording.store.count()), 0);

    // A frame is read whole, not a byte at a time: far fewer reads than bytes.
    const auto reads = rig.readsSeen();
    QVERIFY2(reads.size() <= 8, QByteArray::number(qulonglong(reads.size())));
}

void TestFrameReader::byteLostInsideAFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    PlayScript script;
    script.frame(voltFrame(1.0))
        .frameDroppingByte(voltFrame(2.0), 6)
        .frame(voltFrame(3.0))
        .frame(voltFrame(4.0))
        .frame(voltFrame(5.0));
    rig.startReader();
    rig.play(script);
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.valuesSeen().empty() && rig.valuesSeen().back() == 5.0, 3000);

    const auto values = rig.valuesSeen();
    QCOMPARE(values.front(), 1.0);
    QVERIFY(std::find(values.begin(), values.end(), 2.0) == values.end());
    // The damaged frame swallows the start of the next; recovery follows.
    QVERIFY(std::find(values.begin(), values.end(), 4.0) != values.end());
    QVERIFY(values.size() >= 3);
}

void TestFrameReader::framesGluedAcrossASilenceAreDropped()
{
    // 14 bytes lost across two frames: the first half of 1.040 and the second half
    // of 9.876 carry positions 1..14 and would read 1.076.
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    const ReadingFrame first = voltFrame(1.04);
    const ReadingFrame second = voltFrame(9.876);
    ReadingFrame glued{};
    std::copy(first.begin(), first.begin() + 7, glued.begin());
    std::copy(second.begin() + 7, second.end(), glued.begin() + 7);
    QVERIFY(valueOf(glued) != 1.04 && valueOf(glued) != 9.876); // it would decode

    PlayScript script;
    script.bytes(std::vector<std::uint8_t>(first.begin(), first.begin() + 7), 240ms)
        .bytes(std::vector<std::uint8_t>(second.begin() + 7, second.end()), 240ms)
        .frame(voltFrame(5.55))
        // A frame after a long silence, its bytes back to back: a frame like any other.
        .silence(1500ms)
        .frame(voltFrame(6.66));
    rig.startReader();
    rig.play(script);
    QVERIFY(rig.meter.waitUntilFinished(8000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.valuesSeen().size(), std::size_t(2), 3000);
    QCOMPARE(rig.valuesSeen(), (std::vector<double>{5.55, 6.66}));
}

void TestFrameReader::frameStraddlingALongPauseIsDropped()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    PlayScript script;
    // 6 bytes, 600 ms of nothing, the other 8: no meter sends a frame like that.
    script.frameWithPause(voltFrame(6.54), 6, 600ms).frame(voltFrame(3.21));
    rig.startReader();
    rig.play(script);
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.valuesSeen().size(), std::size_t(1), 3000);
    QCOMPARE(rig.valuesSeen().front(), 3.21);
}

void TestFrameReader::damagedDigitsAreMirroredButNotSampled()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    // Noise lights one extra segment of the second digit of 1.23: no digit, no
    // blank, no L: the decoder alone would take it for an overload.
    ReadingFrame damaged = voltFrame(1.23);
    damaged[4] |= 0x2; // digit 2's middle segment: "0" with a middle bar is no digit
    QVERIFY(hasDamagedDigit(damaged));
    MeterDisplay open = displayForValue(1e9, 0); // the meter's own " 0.L "
    open.with(Annunciator::Ohm).with(Annunciator::Mega);
    const ReadingFrame overload = encodeDisplay(open);
    QVERIFY(!hasDamagedDigit(overload));

    rig.startReader();
    rig.play(PlayScript().frame(damaged));
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(1), 3000);
    QCOMPARE(rig.framesSeen().front(), damaged); // the panel mirrors what was sent
    QTest::qWait(100);
    QVERIFY(!rig.recording.pending.waiting());

    rig.play(PlayScript().frame(overload));
    QTRY_VERIFY_WITH_TIMEOUT(rig.recording.pending.waiting(), 3000);
    QCOMPARE(rig.recording.pending.peek()->reading.value, OverloadValue);
    QCOMPARE(rig.recording.pending.peek()->reading.mode, Mode::Megohm);

    // A damaged frame never replaces the waiting sample.
    rig.play(PlayScript().frame(damaged));
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(3), 3000);
    QCOMPARE(rig.recording.pending.peek()->reading.value, OverloadValue);
}

void TestFrameReader::waitingSampleFollowsTheMeterWithItsArrivalTime()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    // Each stamp names the frame it was taken for: 1, 2, 3 ... milliseconds.
    std::atomic<int> stamps{0};
    std::atomic<int> taken{0};
    rig.hooks.clock = [&stamps] {
        LocalTime t;
        t.milliseconds = std::uint16_t(++stamps);
        return t;
    };
    rig.hooks.sampleTaken = [&taken] { ++taken; };
    PlayScript script;
    script.repeat(voltFrame(1.0), 3, 30ms).repeat(voltFrame(2.0), 3, 30ms);
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(6), 5000);

    // Every frame replaced the sample: the newest waits, stamped when it came.
    std::optional<TakenSample> waiting = rig.recording.pending.take();
    QVERIFY(waiting.has_value());
    QCOMPARE(waiting->reading.value, 2.0);
    QCOMPARE(waiting->reading.mode, Mode::DcVolt);
    QCOMPARE(int(waiting->takenAt.milliseconds), 6);
    // The clock was woken once, when the first came; the others only replaced it.
    QCOMPARE(taken.load(), 1);
    QCOMPARE(int(rig.recording.store.count()), 0); // the reader never touches the store

    // Shown (taken): the next frame waits, and wakes the clock again.
    rig.play(PlayScript().frame(voltFrame(3.0)));
    QTRY_VERIFY_WITH_TIMEOUT(rig.recording.pending.waiting(), 3000);
    waiting = rig.recording.pending.peek();
    QCOMPARE(waiting->reading.value, 3.0);
    QCOMPARE(int(waiting->takenAt.milliseconds), 7);
    QCOMPARE(taken.load(), 2);
}

void TestFrameReader::pausedReaderReadsNothingAndResumesItsFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    // Pause right after the read of a frame's first part, on the reader's own turn.
    std::atomic<pid_t> readerThread{0};
    rig.onRead = [&rig, &readerThread](long received) {
        readerThread.store(gettid());
        if (received > 0 && received < 14)
            rig.recording.paused.store(1, std::memory_order_release);
    };
    PlayScript script;
    script.frameWithPause(voltFrame(8.76), 6, 60ms, 20ms).frame(voltFrame(5.43));
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.recording.paused.load(), 1, 6000);
    rig.onRead = nullptr;
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    const std::size_t readsWhenPaused = rig.readsSeen().size();
    // Asleep once it has not woken between two looks (a reader polling the pause
    // never is); however late a loaded machine lets it get there.
    long wakesBefore = voluntarySwitches(readerThread.load());
    const auto settled = [&] {
        const long now = voluntarySwitches(readerThread.load());
        const bool same = now == wakesBefore;
        wakesBefore = now;
        return same;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    QTest::qWait(300);
    QCOMPARE(rig.readsSeen().size(), readsWhenPaused);
    QVERIFY(rig.framesSeen().empty());
    // Asleep all along: a reader polling the pause would have woken 30 times.
    QVERIFY2(voluntarySwitches(readerThread.load()) - wakesBefore <= 2,
             qPrintable(QString::number(voluntarySwitches(readerThread.load()) - wakesBefore)));

    // The bytes waited in the port; the frame begun is finished, not dropped: a
    // pause of ours is no silence of the meter.
    rig.recording.paused.store(0, std::memory_order_release);
    rig.port.nudge();
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(2), 3000);
    QCOMPARE(rig.valuesSeen(), (std::vector<double>{8.76, 5.43}));
}

void TestFrameReader::steadyMeterIsReadFrameByFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    std::atomic<pid_t> readerThread{0};
    rig.onRead = [&readerThread](long) { readerThread.store(gettid()); };
    std::vector<ReadingFrame> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(voltFrame(1.0 + i));
    PlayScript script;
    for (int round = 0; round < 3; ++round)
        for (const ReadingFrame& frame : frames)
            script.frame(frame, 250ms);
    rig.startReader();
    rig.play(script);
    // The pace is learnt from two frames; counted from the fourth on, to the last.
    QTRY_VERIFY_WITH_TIMEOUT(rig.framesSeen().size() >= 4, 5000);
    const long wakesBefore = voluntarySwitches(readerThread.load());
    const std::size_t framesBefore = rig.framesSeen().size();
    const std::size_t readsBefore = rig.readsSeen().size();
    QVERIFY(rig.meter.waitUntilFinished(20000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(24), 3000);
    const long wakes = voluntarySwitches(readerThread.load()) - wakesBefore;
    const long framesRead = long(rig.framesSeen().size() - framesBefore);
    const long reads = long(rig.readsSeen().size() - readsBefore);
    // Asleep between frames, and never woken byte by byte: a reader polling the
    // port, or woken by each byte, would wake 14 times a frame or more. (Once a
    // frame, as the reader does when it knows the pace, is a figure of
    // bench_thread_wakeups: a loaded machine delays the meter's bytes, and the
    // reader that finds a frame unfinished rightly sleeps and reads again.)
    QVERIFY2(wakes <= 6 * framesRead + 4,
             qPrintable(QStringLiteral("%1 wake-ups for %2 frames").arg(wakes).arg(framesRead)));
    QVERIFY2(reads <= 4 * framesRead + 4,
             qPrintable(QStringLiteral("%1 reads for %2 frames").arg(reads).arg(framesRead)));

    // Paced or not, every frame arrives, in order.
    const std::vector<double> values = rig.valuesSeen();
    QCOMPARE(values.size(), std::size_t(24));
    for (std::size_t i = 0; i < values.size(); ++i)
        QCOMPARE(values[i], 1.0 + double(i % 8));
}

void TestFrameReader::silenceIsNoticedAndEndsWithTheNextFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.settings.silenceAfter = 400ms;
    rig.startReader();
    rig.play(PlayScript().frame(voltFrame(1.0)).silence(1000ms).frame(voltFrame(2.0)));
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(2), 5000);
    QCOMPARE(rig.eventsSeen(), (std::vector<std::string>{"silent", "sending"}));
    QCOMPARE(rig.recording.pending.peek()->reading.value, 2.0); // waits for its slot
}

void TestFrameReader::silentMeterChangesNothingAndStopsPromptly()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.startReader();
    QTest::qWait(300); // the reader is now waiting for a byte
    QVERIFY(rig.framesSeen().empty());
    QVERIFY(!rig.recording.pending.waiting());
    // Stop wakes the wait instead of waiting it out (bench_stop has the figure).
    const auto took = rig.stopReader();
    QVERIFY2(took < 3000ms, QByteArray::number(qlonglong(took.count())) + " ms");
}

void TestFrameReader::hungUpLineIsReleasedAndReopenedWhenBack()
{
    // The port is known by a name that outlives the device, as /dev/serial/by-id/...
    // does: a symlink, re-pointed at a new pseudo-terminal when the "adapter" is back.
    QTemporaryDir dir;
    const std::string link = (dir.path() + QStringLiteral("/meter")).toStdString();
    auto meter = std::make_unique<MeterSimulator>();
    std::error_code error;
    QVERIFY(meter->open(error));
    QVERIFY(::symlink(meter->portPath().c_str(), link.c_str()) == 0);

    ReaderRig rig;
    QVERIFY(rig.port.openPort(link, error));
    rig.settings.reopenPaths = {link};
    rig.startReader();
    meter->start(PlayScript().frame(voltFrame(1.11)).source());
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(1), 3000);

    meter->hangUp(); // the cable is pulled
    // And its stable name goes with it, as udev removes a by-id link. A link left
    // behind leads to whichever pseudo-terminal next gets the freed number: the
    // kernel hands out the lowest free one, so on a machine where other programs
    // make pseudo-terminals the reader opened one of theirs and read from it.
    QVERIFY(::unlink(link.c_str()) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.eventsSeen().empty(), 3000);
    QVERIFY2(rig.eventsSeen().front().rfind("lost: ", 0) == 0, rig.eventsSeen().front().c_str());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.port.isOpen(), 3000); // the vanished device is let go
    // Waiting for it costs nothing: no read, no busy loop.
    const std::size_t reads = rig.readsSeen().size();
    QTest::qWait(1200);
    QCOMPARE(rig.readsSeen().size(), reads);

    // Plugged in again, as a new device behind the same name.
    MeterSimulator replugged;
    QVERIFY(replugged.open(error));
    QVERIFY(::symlink(replugged.portPath().c_str(), link.c_str()) == 0);
    // Frames for longer than the wait, so a slow machine (sanitizers, a busy CI)
    // still finds the meter talking when the reader is back.
    replugged.start(PlayScript().repeat(voltFrame(2.22), 80).source());
    QTRY_VERIFY_WITH_TIMEOUT(rig.valuesSeen().size() >= 2, 15000);
    QCOMPARE(rig.valuesSeen().back(), 2.22);
    QCOMPARE(rig.eventsSeen().back(), std::string("restored"));
    replugged.stop();
}

void TestFrameReader::stopIsPromptWhileWaitingForTheDevice()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.settings.reopenPaths = {"/dev/ttyNOPE9"};
    rig.startReader();
    rig.meter.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.eventsSeen().empty(), 3000);
    QTest::qWait(200); // now between two attempts to open it again
    const auto took = rig.stopReader();
    QVERIFY2(took < 3000ms, QByteArray::number(qlonglong(took.count())) + " ms");
}

void TestFrameReader::notASerialDeviceIsRefused()
{
    // Not a terminal device: refused before anything is changed, nothing left open.
    MeterPort port;
    std::error_code error;
    QVERIFY(!port.openPort("/dev/null", error));
    QCOMPARE(error.value(), ENOTTY);
    QVERIFY(!port.isOpen());
}

void TestFrameReader::lineSettingsAreRestoredAtClose()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    // Whatever the line was set to before, it is again after we let go of it.
    const int fd = ::open(meter.portPath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios before{};
    QCOMPARE(::tcgetattr(fd, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    QCOMPARE(::tcsetattr(fd, TCSANOW, &before), 0);
    QCOMPARE(::tcgetattr(fd, &before), 0);

    MeterPort port;
    QVERIFY(port.openPort(meter.portPath(), error));
    termios during{};
    QCOMPARE(::tcgetattr(fd, &during), 0);
    QCOMPARE(::cfgetispeed(&during), speed_t(B2400));
    QVERIFY(!(during.c_lflag & ICANON));
    port.closePort();

    termios after{};
    QCOMPARE(::tcgetattr(fd, &after), 0);
    QCOMPARE(::cfgetispeed(&after), speed_t(B9600));
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    ::close(fd);
}

void TestFrameReader::openErrorsSayWhy_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing device") << ENOENT << "no such device";
    QTest::newRow("permission, with the group hint") << EACCES << "log in again";
    QTest::newRow("permission names the usual group") << EACCES << "dialout";
    QTest::newRow("held by another program") << EBUSY << "busy";
    QTest::newRow("not a terminal device") << ENOTTY << "not a serial port";
    QTest::newRow("anything else has the system's words") << EIO << "Input/output error";
}

void TestFrameReader::openErrorsSayWhy()
{
    QFETCH(int, error);
    QFETCH(QString, says);
    const QString text = QString::fromStdString(
        describeOpenError(std::error_code(error, std::generic_category()), "/dev/ttyNOPE9"));
    QVERIFY2(text.contains(says), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("/dev/ttyNOPE9")));
}

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& text)
{
    return {text.begin(), text.end()};
}

QList<double> valuesOf(const ProtocolFamily& family, const std::vector<MeterFrame>& frames)
{
    QList<double> values;
    for (const MeterFrame& f : frames) {
        if (const auto reading = family.read(f.span()))
            values.push_back(reading->value);
    }
    return values;
}

// `count` frames a family's meter sends for a DC volt reading; empty while the
// family's encoder is not there. The segment frames come from the display
// encoder the reader's older tests use.
std::vector<std::uint8_t> repeatedFrames(Protocol protocol, const SimulatedShow& show, int count)
{
    std::vector<std::uint8_t> one = encodeFamilyFrame(protocol, show);
    if (protocol == Protocol::Fs9721) {
        const ReadingFrame segments = voltFrame(show.value);
        one.assign(segments.begin(), segments.end());
    }
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

} // namespace

void TestFrameReader::otherFamilyIsFramedByContent_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QList<double>>("values");

    QTest::newRow("frames apart") << QList<QByteArray>{"#123\r", "#456\r", "#789\r"} << 80
                                  << QList<double>{1.23, 4.56, 7.89};
    QTest::newRow("frames back to back in one piece")
        << QList<QByteArray>{"#123\r#456\r#789\r"} << 0 << QList<double>{1.23, 4.56, 7.89};
    QTest::newRow("noise before and between frames")
        << QList<QByteArray>{QByteArray("x#1#123\r\x00\xff#", 12), "#456\r"} << 80
        << QList<double>{1.23, 4.56};
    QTest::newRow("stream starting mid-frame")
        << QList<QByteArray>{"23\r#456\r", "#789\r"} << 80 << QList<double>{4.56, 7.89};
    QTest::newRow("a frame arriving in pieces")
        << QList<QByteArray>{"#1", "23\r", "#4", "56\r"} << 20 << QList<double>{1.23, 4.56};
    QTest::newRow("a frame straddling a long pause is dropped")
        << QList<QByteArray>{"#12", "3\r#456\r"} << 600 << QList<double>{4.56};
}

void TestFrameReader::otherFamilyIsFramedByContent()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, gapMs);
    QFETCH(QList<double>, values);

    ReaderRig rig(&test_families::pushed);
    QVERIFY2(rig.opened, rig.openError.c_str());
    PlayScript script;
    for (const QByteArray& piece : pieces)
        script.bytes(bytesOf(piece), std::chrono::milliseconds(gapMs));
    rig.startReader();
    rig.play(script);
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.meterFramesSeen().size(), std::size_t(values.size()), 3000);
    QTest::qWait(150); // nothing more comes
    const std::vector<MeterFrame> frames = rig.meterFramesSeen();
    QCOMPARE(valuesOf(test_families::pushed, frames), values);
    for (const MeterFrame& f : frames) {
        QCOMPARE(f.protocol, test_families::pushed.id);
        QCOMPARE(int(f.size), int(test_families::FrameSize));
    }
    QVERIFY(rig.framesSeen().empty()); // no segment frame is made of them
    // The newest reading waits for its slot.
    QCOMPARE(rig.recording.pending.peek()->reading.value, values.back());
    QCOMPARE(rig.recording.pending.peek()->reading.mode, Mode::DcVolt);
}

void TestFrameReader::realFamilyIsReadAtItsLine_data()
{
    QTest::addColumn<int>("protocol");
    // The polled family too: the simulated meter answers each request with a frame.
    for (const ProtocolFamily* family : protocolFamilies())
        QTest::newRow(std::string(family->name).c_str()) << int(family->id);
}

void TestFrameReader::realFamilyIsReadAtItsLine()
{
    QFETCH(int, protocol);
    const ProtocolFamily& family = protocolFamily(Protocol(protocol));
    const SimulatedShow show{.value = -12.34, .decimals = 2, .mode = Mode::DcVolt};
    const std::vector<std::uint8_t> bytes = repeatedFrames(family.id, show, 3);
    if (bytes.empty())
        QFAIL("this family's encoder sends nothing for the show");

    ReaderRig rig(&family);
    QVERIFY2(rig.opened, rig.openError.c_str());
    QCOMPARE(rig.port.line(), family.line);
    rig.startReader();
    rig.play(PlayScript().bytes(bytes, 100ms));
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.meterFramesSeen().size(), std::size_t(3), 3000);
    for (const MeterFrame& f : rig.meterFramesSeen()) {
        QCOMPARE(f.protocol, family.id);
        const std::optional<MeterReading> reading = family.read(f.span());
        QVERIFY(reading.has_value());
        QCOMPARE(reading->value, -12.34);
        QCOMPARE(reading->mode, Mode::DcVolt);
    }
    QCOMPARE(rig.recording.pending.peek()->reading.value, -12.34);
    // The segment family's frames also go to the segment sink, the same bytes.
    if (family.id == Protocol::Fs9721) {
        const auto frames = rig.framesSeen();
        QCOMPARE(frames.size(), std::size_t(3));
        QVERIFY(std::ranges::equal(frames.front(), rig.meterFramesSeen().front().span()));
    } else {
        QVERIFY(rig.framesSeen().empty());
    }
}

void TestFrameReader::wrongFamilyGivesNoReading_data()
{
    QTest::addColumn<int>("reader");   // -1: the test family
    QTest::addColumn<int>("speaking"); // -1: the test family
    QTest::newRow("segment frames to another family") << -1 << int(Protocol::Fs9721);
    QTest::newRow("another family's frames to the segment family") << int(Protocol::Fs9721) << -1;
    QTest::newRow("15-byte look-alike to the segment family")
        << int(Protocol::Fs9721) << int(Protocol::Dtm0660);
    QTest::newRow("segment frames to the 15-byte family")
        << int(Protocol::Dtm0660) << int(Protocol::Fs9721);
}

void TestFrameReader::wrongFamilyGivesNoReading()
{
    QFETCH(int, reader);
    QFETCH(int, speaking);
    const SimulatedShow show{.value = 1.234, .decimals = 3, .mode = Mode::DcVolt};
    const std::vector<std::uint8_t> bytes =
        speaking < 0 ? bytesOf("#123\r#456\r#789\r") : repeatedFrames(Protocol(speaking), show, 4);
    if (bytes.empty())
        QFAIL("this family's encoder sends nothing for the show");
    const ProtocolFamily& family =
        reader < 0 ? test_families::pushed : protocolFamily(Protocol(reader));

    ReaderRig rig(&family);
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.startReader();
    rig.play(PlayScript().bytes(bytes, 300ms));
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    QVERIFY(!rig.readsSeen().empty()); // the bytes were read
    QVERIFY(rig.meterFramesSeen().empty());
    QVERIFY(rig.framesSeen().empty());
    QVERIFY(!rig.recording.pending.waiting());
}

void TestFrameReader::polledMeterIsAskedAndAnswers()
{
    AnsweringMeter answering;
    QVERIFY(answering.opened());
    ReaderRig rig(&test_families::polled);
    std::error_code error;
    QVERIFY2(rig.port.openPort(answering.portPath(), error), error.message().c_str());
    const auto start = std::chrono::steady_clock::now();
    rig.startReader();
    QTRY_VERIFY_WITH_TIMEOUT(rig.meterFramesSeen().size() >= 5, 5000);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Every answer read, in order: each request was answered once.
    const QList<double> values = valuesOf(test_families::polled, rig.meterFramesSeen());
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(values[i], 1.0 + 0.01 * double(i));
    // Asked once a poll period, not as fast as the meter answers.
    const int periods = int(elapsed / test_families::polled.pollEvery);
    QVERIFY2(answering.requests() <= periods + 2, QByteArray::number(answering.requests()));
    QVERIFY(rig.stopReader() < 1000ms);
}

void TestFrameReader::unansweredRequestIsSentAgain()
{
    AnsweringMeter answering;
    QVERIFY(answering.opened());
    answering.setAnswering(false);
    ReaderRig rig(&test_families::polled);
    rig.settings.silenceAfter = 300ms;
    std::error_code error;
    QVERIFY2(rig.port.openPort(answering.portPath(), error), error.message().c_str());
    rig.startReader();
    QTRY_VERIFY_WITH_TIMEOUT(answering.requests() >= 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.eventsSeen(), (std::vector<std::string>{"silent"}), 3000);

    answering.setAnswering(true);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.meterFramesSeen().empty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.eventsSeen(), (std::vector<std::string>{"silent", "sending"}),
                              3000);
    QVERIFY(rig.stopReader() < 1000ms);
}

void TestFrameReader::silenceWaitsForTheSlowestFamily_data()
{
    QTest::addColumn<int>("slowestMs");
    QTest::addColumn<bool>("segmentFamily");
    QTest::addColumn<int>("silenceAfterMs");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("segment family keeps what it is given") << 1000 << true << 300 << 300;
    QTest::newRow("fast family keeps what it is given") << 100 << false << 300 << 300;
    QTest::newRow("slow family gets three of its periods") << 1500 << false << 3000 << 4500;
}

void TestFrameReader::silenceWaitsForTheSlowestFamily()
{
    QFETCH(int, slowestMs);
    QFETCH(bool, segmentFamily);
    QFETCH(int, silenceAfterMs);
    QFETCH(int, expectedMs);
    ProtocolFamily family =
        segmentFamily ? protocolFamily(Protocol::Fs9721) : test_families::pushed;
    family.slowestPeriod = std::chrono::milliseconds(slowestMs);
    ReaderSettings settings;
    settings.silenceAfter = std::chrono::milliseconds(silenceAfterMs);
    QCOMPARE(silenceAfterFor(family, settings).count(), expectedMs);
}

// A meter of two speeds read at its slower one: the reader waits the frame's
// time at the speed the line is set to, and takes each frame in one read. At
// the family's faster speed it would wake after a third of the frame, and again.
void TestFrameReader::frameIsReadWholeAtTheSpeedInForce()
{
    const ProtocolFamily& family = protocolFamily(Protocol::Es519xx);
    QVERIFY(family.line.baud != 2400); // its first speed is another
    ReaderRig rig(&family, 2400);
    QVERIFY2(rig.opened, rig.openError.c_str());
    QCOMPARE(rig.port.line().baud, 2400);
    const SimulatedShow show{.value = 1.5, .decimals = 1, .mode = Mode::DcVolt};
    const std::vector<std::uint8_t> frame = encodeFamilyFrame(family.id, show);
    constexpr int frames = 8;
    PlayScript script;
    for (int i = 0; i < frames; ++i)
        script.frame(frame, 300ms);
    rig.startReader();
    rig.play(script);
    QVERIFY(rig.meter.waitUntilFinished(20000ms));
    QTRY_COMPARE_WITH_TIMEOUT(rig.meterFramesSeen().size(), std::size_t(frames), 3000);
    const std::vector<long> reads = rig.readsSeen();
    const auto whole = std::count(reads.begin(), reads.end(), long(frame.size()));
    // Most in one read: a loaded machine may delay the meter's bytes now and then.
    QVERIFY2(whole >= frames / 2, qPrintable(QStringLiteral("%1 of %2 frames read whole; reads: %3")
                                                 .arg(whole)
                                                 .arg(frames)
                                                 .arg(QString::number(reads.size()))));
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_frame_reader.moc"
