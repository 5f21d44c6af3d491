// The sampling clock between a reader taking samples and a GUI thread showing
// them: the rate kept, and one wake-up a sample when the meter is the faster.

#include "link/hand_over.h"
#include "link/recording.h"
#include "link/sampling_clock.h"
#include "link/stop_signal.h"
#include "thread_wakeups.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TestSamplingClock : public QObject {
    Q_OBJECT

private slots:
    void fasterMeterWakesTheClockOnceASample();
};

void TestSamplingClock::fasterMeterWakesTheClockOnceASample()
{
    Recording recording;
    StopSignal signal;
    HandOver handOver;
    std::mutex mutex;
    std::vector<Clock::time_point> shown;
    std::atomic<pid_t> clockThread{0};
    recording.running.store(1);

    // The GUI thread's part, done at once: the sample is shown and the next wanted.
    auto requestShow = [&](std::uint64_t ticket) {
        clockThread.store(gettid());
        if (!handOver.claim(ticket))
            return;
        {
            std::lock_guard lock(mutex);
            shown.push_back(Clock::now());
        }
        recording.pending.take();
        signal.notify();
    };
    std::thread clock([&] { runSamplingClock(recording, signal, 120, handOver, requestShow); });
    // The reader: a frame every 250 ms, each one the waiting sample.
    std::atomic<bool> meterOn{true};
    std::thread meter([&] {
        while (meterOn.load()) {
            if (recording.pending.replace({}))
                signal.notify();
            std::this_thread::sleep_for(250ms);
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(clockThread.load() != 0, 3000);
    QTest::qWait(600);
    const long wakesBefore = voluntarySwitches(clockThread.load());
    std::size_t shownBefore = 0;
    {
        std::lock_guard lock(mutex);
        shownBefore = shown.size();
    }
    QTest::qWait(3000);
    const long wakes = voluntarySwitches(clockThread.load()) - wakesBefore;
    meterOn.store(false);
    recording.running.store(0);
    signal.requestStop();
    meter.join();
    clock.join();

    std::lock_guard lock(mutex);
    const long samples = long(shown.size() - shownBefore);
    QVERIFY2(samples >= 5 && samples <= 7, qPrintable(QString::number(samples)));
    // The rate is kept: one sample each 500 ms, never sooner.
    for (std::size_t i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i] - shown[i - 1] >= 490ms);
    // Woken by the reader's sample and again when it is due, it would be two a sample.
    QVERIFY2(wakes <= samples + 1,
             qPrintable(QStringLiteral("%1 wake-ups for %2 samples").arg(wakes).arg(samples)));
}

QTEST_GUILESS_MAIN(TestSamplingClock)
#include "tst_sampling_clock.moc"
