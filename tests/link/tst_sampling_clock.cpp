// The sampling clock between a reader taking samples and a GUI thread showing
// them: the rate kept, and no polling when the meter is the faster.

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
    void fasterMeterIsSampledAtTheRateWithoutPolling();
};

void TestSamplingClock::fasterMeterIsSampledAtTheRateWithoutPolling()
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
    const Clock::time_point started = Clock::now();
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
    auto shownCount = [&] {
        std::lock_guard lock(mutex);
        return shown.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownCount() >= 2, 5000);
    const long wakesBefore = voluntarySwitches(clockThread.load());
    const std::size_t shownBefore = shownCount();
    QTRY_VERIFY_WITH_TIMEOUT(shownCount() >= shownBefore + 8, 20000);
    const long wakes = voluntarySwitches(clockThread.load()) - wakesBefore;
    meterOn.store(false);
    recording.running.store(0);
    signal.requestStop();
    meter.join();
    clock.join();

    std::lock_guard lock(mutex);
    const long samples = long(shown.size() - shownBefore);
    // Never faster than the rate: each sample waits for its slot, one interval
    // after the one before it was due, and the first was taken after `started`.
    // A late show does not move the slots (the next one may come sooner after
    // it), so this holds on a loaded machine; gap by gap it would not.
    for (std::size_t i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i] - started >= long(i) * 500ms,
                 qPrintable(QStringLiteral("sample %1 at %2 ms")
                                .arg(i)
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         shown[i] - started)
                                         .count())));
    // Nor slower: the slots follow each other at the rate, so the last sample is
    // late only by its own delay, however many came before it. A clock counting
    // each interval from the sample's take (the wait for the meter's next frame
    // added each time) would have drifted by 125 ms a sample on average.
    const auto drift = shown.back() - shown.front() - long(shown.size() - 1) * 500ms;
    QVERIFY2(
        drift < 400ms,
        qPrintable(QStringLiteral("%1 ms behind the rate after %2 samples")
                       .arg(std::chrono::duration_cast<std::chrono::milliseconds>(drift).count())
                       .arg(shown.size())));
    // Asleep between samples: a clock polling for the sample or the slot would wake
    // hundreds of times. (Once a sample, as it is when the meter is the faster, is a
    // figure of bench_thread_wakeups: a loaded machine delays the meter's samples
    // past their slots, and the clock rightly waits for them.)
    QVERIFY2(wakes <= 3 * samples + 2,
             qPrintable(QStringLiteral("%1 wake-ups for %2 samples").arg(wakes).arg(samples)));
}

QTEST_GUILESS_MAIN(TestSamplingClock)
#include "tst_sampling_clock.moc"
