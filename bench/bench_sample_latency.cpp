// Delay from a frame's last byte on the line to the time the reader stamps on it
// as the waiting sample (the row's time), through the real port, framing, reader and sampling
// threads on a simulated meter. Prints the median and the 90th percentile.
//
// Usage: bench_sample_latency [samples]   (default 40, at 120 samples a minute)

#include "core/meter/meter_display.h"
#include "link/meter_connection.h"
#include "link/meter_simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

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

    // Every frame shows its own number, so a sample names the frame it came from.
    std::mutex mutex;
    std::map<int, Clock::time_point> lastByteAt;
    std::vector<double> delaysMs;
    auto counter = std::make_shared<int>(0);
    auto source = [counter]() -> std::optional<MeterSimulator::Step> {
        const int n = (*counter)++ % 10000;
        const ReadingFrame f =
            encodeDisplay(displayForValue(n, 0).with(Annunciator::Volt).with(Annunciator::DC));
        return MeterSimulator::Step{{f.begin(), f.end()}, std::chrono::milliseconds(250)};
    };
    auto written = std::make_shared<int>(0);
    auto stepWritten = [&, written](Clock::time_point at) {
        std::lock_guard lock(mutex);
        lastByteAt[(*written)++ % 10000] = at;
    };

    ReaderHooks hooks;
    // On the reader thread, right after the frame's sample was stamped: each
    // frame shows its own number, the key to when its last byte was written.
    hooks.meterFrameSink = [&](const ArrivedFrame& arrived) {
        const auto now = Clock::now();
        if (!arrived.reading)
            return;
        std::lock_guard lock(mutex);
        const auto it = lastByteAt.find(int(arrived.reading->value));
        if (it != lastByteAt.end())
            delaysMs.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
    };
    // Shows each sample at once, as an idle GUI thread would.
    HandOver& handOver = connection.handOver();
    auto show = [&](std::uint64_t ticket) {
        if (handOver.claim(ticket))
            recording.pending.take();
    };
    connection.startThreads(120, hooks, ReaderSettings{}, show);
    meter.start(source, stepWritten);

    const auto deadline = Clock::now() + std::chrono::seconds(wanted + 30);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (int(delaysMs.size()) >= wanted)
                break;
        }
        if (Clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    connection.stop();
    meter.stop();

    std::vector<double> d = delaysMs;
    if (d.empty()) {
        std::fprintf(stderr, "no samples\n");
        return 1;
    }
    std::sort(d.begin(), d.end());
    std::printf("samples: %zu\n", d.size());
    std::printf(
        "last byte -> sample stamped: min %.3f ms, median %.3f ms, p90 %.3f ms, max %.3f ms\n",
        d.front(), d[d.size() / 2], d[d.size() * 9 / 10], d.back());
    return 0;
}
