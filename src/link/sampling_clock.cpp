#include "link/sampling_clock.h"

#include "core/max_min.h"

void runSamplingClock(Recording& recording, StopSignal& stop, int samplingRate, HandOver& handOver,
                      const std::function<void(std::uint64_t ticket)>& requestShow)
{
    using namespace std::chrono_literals;
    const auto interval = std::chrono::milliseconds(samplingIntervalMs(samplingRate));

    while (recording.running.load(std::memory_order_acquire) != 0) {
        if (!stop.sleepFor(10ms))
            break;
        if (recording.paused.load(std::memory_order_acquire) != 0 ||
            recording.sampleReady.load(std::memory_order_acquire) != 1)
            continue;
        if (!stop.sleepFor(interval))
            break;
        if (recording.sampleReady.load(std::memory_order_acquire) == 1)
            requestShow(handOver.arm());
    }
}
