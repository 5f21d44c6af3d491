// How often the reader and the sampling clock wake, per event, while they record a
// simulated meter sending 4 frames a second at 120 samples a minute, with each
// sample shown at once as an idle GUI thread would: the reader's wake-ups and
// port reads per frame (1 each once it knows the meter's pace; 2 for a reader
// woken by a frame's first byte), and the clock's wake-ups per sample (1; 2 for a
// clock woken by the reader's sample and again when it is due). Counted after the
// first 2 s (start-up and learning the pace are not what is measured). A loaded
// machine delays the meter's bytes and raises the figures.
//
// Usage: bench_thread_wakeups [seconds]   (default 30)

#include "core/meter/meter_display.h"
#include "link/meter_connection.h"
#include "link/meter_simulator.h"
#include "thread_wakeups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    MeterSimulator meter;
    std::error_code error;
    if (!meter.open(error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", error.message().c_str());
        return 1;
    }
    Recording recording;
    MeterConnection connection(recording);
    if (!connection.openPort(meter.portPath(), error)) {
        std::fprintf(stderr, "open: %s\n", error.message().c_str());
        return 1;
    }

    std::atomic<pid_t> readerThread{0};
    std::atomic<pid_t> clockThread{0};
    std::atomic<long> frames{0};
    std::atomic<long> reads{0};
    std::atomic<long> samples{0};
    ReaderHooks hooks;
    hooks.meterFrameSink = [&](const ArrivedFrame&) {
        readerThread.store(gettid());
        frames.fetch_add(1);
    };
    hooks.readTrace = [&](long) { reads.fetch_add(1); };
    HandOver& handOver = connection.handOver();
    auto show = [&](std::uint64_t ticket) {
        clockThread.store(gettid());
        if (handOver.claim(ticket)) {
            samples.fetch_add(1);
            recording.pending.take();
        }
    };
    connection.startThreads(120, hooks, ReaderSettings{}, show);
    auto counter = std::make_shared<int>(0);
    meter.start([counter]() -> std::optional<MeterSimulator::Step> {
        const ReadingFrame f = encodeDisplay(
            displayForValue((*counter)++ % 10000, 0).with(Annunciator::Volt).with(Annunciator::DC));
        return MeterSimulator::Step{{f.begin(), f.end()}, std::chrono::milliseconds(250)};
    });

    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (readerThread.load() == 0 || clockThread.load() == 0) {
        std::fprintf(stderr, "no samples\n");
        return 1;
    }
    const long readerBefore = voluntarySwitches(readerThread.load());
    const long clockBefore = voluntarySwitches(clockThread.load());
    const long framesBefore = frames.load();
    const long readsBefore = reads.load();
    const long samplesBefore = samples.load();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long readerWakes = voluntarySwitches(readerThread.load()) - readerBefore;
    const long clockWakes = voluntarySwitches(clockThread.load()) - clockBefore;
    const long framesRead = frames.load() - framesBefore;
    const long readsMade = reads.load() - readsBefore;
    const long samplesShown = samples.load() - samplesBefore;
    connection.stop();
    meter.stop();
    if (framesRead == 0 || samplesShown == 0) {
        std::fprintf(stderr, "no frames or no samples\n");
        return 1;
    }

    std::printf("%ld frames, %ld samples in %d s\n", framesRead, samplesShown, seconds);
    std::printf("reader: %.2f wake-ups a frame, %.2f reads a frame\n",
                double(readerWakes) / double(framesRead), double(readsMade) / double(framesRead));
    std::printf("sampling clock: %.2f wake-ups a sample\n",
                double(clockWakes) / double(samplesShown));
    return 0;
}
