// The reader thread against a simulated meter on a pseudo-terminal: the real
// port code, the real framing and the real time-outs.

#include "core/meter_display.h"
#include "link/frame_reader.h"
#include "link/meter_simulator.h"
#include "link/serial_port.h"

#include <QtTest>

#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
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

struct Read {
    std::size_t requested;
    long received;
};

// A reader thread on one end of a pseudo-terminal, a simulated meter on the other.
class ReaderRig {
public:
    ReaderRig()
    {
        std::error_code error;
        opened = meter.open(error) && port.openPort(meter.portPath(), error);
        openError = error.message();
        hooks.frameSink = [this](const ReadingFrame& f) {
            std::lock_guard lock(mutex);
            frames.push_back(f);
        };
        hooks.readTrace = [this](std::size_t requested, long received) {
            std::lock_guard lock(mutex);
            reads.push_back({requested, received});
            if (onRead)
                onRead(requested, received);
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
        thread = std::thread([this] { runFrameReader(recording, port, assembler, hooks); });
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
    std::vector<Read> readsSeen()
    {
        std::lock_guard lock(mutex);
        return reads;
    }

    bool opened = false;
    std::string openError;
    Recording recording;
    SerialPort port;
    FrameAssembler assembler;
    MeterSimulator meter;
    ReaderHooks hooks;
    std::function<void(std::size_t, long)> onRead; // runs on the reader thread

private:
    std::mutex mutex;
    std::vector<ReadingFrame> frames;
    std::vector<Read> reads;
    std::thread thread;
};

} // namespace

class TestFrameReader : public QObject {
    Q_OBJECT

private slots:
    void streamStartingMidFrame();
    void byteLostInsideAFrame();
    void shortReadContinuesOnTheNextTurn();
    void heldSampleKeepsReadingAndStoreButNotThePanel();
    void pausedReaderReadsNothingAndResumesItsFrame();
    void silentMeterChangesNothingAndStopsPromptly();
    void hungUpLineIsNotABusyLoop();
    void notASerialDeviceIsRefused();
    void lineSettingsAreRestoredAtClose();
    void openErrorsSayWhy_data();
    void openErrorsSayWhy();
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

    // The first accepted frame became the sample.
    QCOMPARE(rig.recording.sampleReady.load(), 1);
    QCOMPARE(rig.recording.reading.value, 2.22);
    QCOMPARE(rig.recording.reading.mode, Mode::DcVolt);
    QCOMPARE(int(rig.recording.store.count()), 1);
    QCOMPARE(rig.recording.store.value(0), 2.22);

    // Hunting takes one byte a read.
    const auto reads = rig.readsSeen();
    QVERIFY(reads.size() >= 10);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(reads[std::size_t(i)].requested, std::size_t(1));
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

void TestFrameReader::shortReadContinuesOnTheNextTurn()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    PlayScript script;
    // 6 bytes, then a silence longer than the 2000 ms allowed between bytes.
    script.frameWithPause(voltFrame(6.54), 6, 2600ms);
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(1), 8000);
    QCOMPARE(rig.valuesSeen().front(), 6.54);

    std::vector<Read> assembling;
    for (const Read& r : rig.readsSeen()) {
        if (r.requested > 1)
            assembling.push_back(r);
    }
    QCOMPARE(assembling.size(), std::size_t(2));
    QCOMPARE(assembling[0].requested, std::size_t(13));
    QCOMPARE(assembling[0].received, 5L);
    QCOMPARE(assembling[1].requested, std::size_t(8));
    QCOMPARE(assembling[1].received, 8L);
}

void TestFrameReader::heldSampleKeepsReadingAndStoreButNotThePanel()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.recording.reading = {7.5, 1, Mode::DcMillivolt};
    rig.recording.sampleReady = 1; // a sample waits to be shown
    PlayScript script;
    script.repeat(voltFrame(1.0), 3, 30ms).repeat(voltFrame(2.0), 3, 30ms);
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(6), 5000);
    QCOMPARE(rig.recording.reading.value, 7.5);
    QCOMPARE(rig.recording.reading.mode, Mode::DcMillivolt);
    QCOMPARE(int(rig.recording.store.count()), 0);

    // Shown: the next accepted frame becomes the sample.
    rig.recording.sampleReady.store(0, std::memory_order_release);
    rig.play(PlayScript().frame(voltFrame(3.0)));
    QTRY_COMPARE_WITH_TIMEOUT(rig.recording.sampleReady.load(), 1, 3000);
    QCOMPARE(rig.recording.reading.value, 3.0);
    QCOMPARE(int(rig.recording.store.count()), 1);
}

void TestFrameReader::pausedReaderReadsNothingAndResumesItsFrame()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    // Pause right after the short read of a frame's first part, on the reader's own turn.
    rig.onRead = [&rig](std::size_t requested, long received) {
        if (requested == 13 && received == 5)
            rig.recording.paused.store(1, std::memory_order_release);
    };
    PlayScript script;
    script.frameWithPause(voltFrame(8.76), 6, 2300ms, 20ms).frame(voltFrame(5.43));
    rig.startReader();
    rig.play(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.recording.paused.load(), 1, 6000);
    QVERIFY(rig.meter.waitUntilFinished(5000ms));
    const std::size_t readsWhenPaused = rig.readsSeen().size();
    QTest::qWait(200);
    QCOMPARE(rig.readsSeen().size(), readsWhenPaused);
    QVERIFY(rig.framesSeen().empty());

    rig.recording.paused.store(0, std::memory_order_release);
    QTRY_COMPARE_WITH_TIMEOUT(rig.framesSeen().size(), std::size_t(2), 3000);
    QCOMPARE(rig.valuesSeen(), (std::vector<double>{8.76, 5.43}));
    // The first read after the pause asked for the rest of the frame begun: 6 of
    // its 14 bytes were kept.
    QVERIFY(rig.readsSeen().size() > readsWhenPaused);
    QCOMPARE(rig.readsSeen()[readsWhenPaused].requested, std::size_t(8));
}

void TestFrameReader::silentMeterChangesNothingAndStopsPromptly()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.startReader();
    QTest::qWait(300); // the reader is now blocked in a read that could last 8 s
    QVERIFY(rig.framesSeen().empty());
    QCOMPARE(int(rig.recording.store.count()), 0);
    QCOMPARE(rig.recording.sampleReady.load(), 0);
    // Stop wakes the read instead of waiting it out (bench_stop has the figure).
    const auto took = rig.stopReader();
    QVERIFY2(took < 3000ms, QByteArray::number(qlonglong(took.count())) + " ms");
}

void TestFrameReader::hungUpLineIsNotABusyLoop()
{
    ReaderRig rig;
    QVERIFY2(rig.opened, rig.openError.c_str());
    rig.startReader();
    rig.meter.hangUp(); // reads fail at once from now on
    QTest::qWait(500);
    const auto reads = rig.readsSeen();
    QVERIFY(!reads.empty());
    QCOMPARE(reads.back().received, -1L);
    // One failed read per 10 ms turn at most, not a spin.
    QVERIFY2(reads.size() < 80, QByteArray::number(qulonglong(reads.size())));
    QVERIFY(rig.stopReader() < 3000ms);
}

void TestFrameReader::notASerialDeviceIsRefused()
{
    // Not a terminal device: refused before anything is changed, nothing left open.
    SerialPort port;
    std::error_code error;
    QVERIFY(!port.openPort("/dev/null", error));
    QCOMPARE(error.value(), ENOTTY);
    QVERIFY(!port.isOpen());
    QCOMPARE(port.readBytes(nullptr, 1), -1L);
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

    SerialPort port;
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

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_frame_reader.moc"
