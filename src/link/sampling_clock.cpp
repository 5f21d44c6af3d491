#include "link/sampling_clock.h"

#include "core/max_min.h"

void runSamplingClock(Recording& recording, StopSignal& signal, int samplingRate,
                      HandOver& handOver,
                      const std::function<void(std::uint64_t ticket)>& requestShow)
{
    const auto interval = std::chrono::milliseconds(samplingIntervalMs(samplingRate));
    auto sampleDue = [&] {
        return recording.sampleReady.load(std::memory_order_acquire) == 1 &&
               recording.paused.load(std::memory_order_acquire) == 0 && !handOver.isPending();
    };

    while (recording.running.load(std::memory_order_acquire) != 0) {
        // Asleep until the reader takes a sample (or a pause ends, or Reset drops
        // a pending hand-over): no polling.
        if (!signal.waitUntil(sampleDue))
            break;
        if (!signal.sleepFor(interval))
            break;
        if (recording.sampleReady.load(std::memory_order_acquire) == 1)
            requestShow(handOver.arm());
    }
}
