#include "link/sampling_clock.h"

#include "core/record/sampling_interval.h"

#include <algorithm>

void runSamplingClock(Recording& recording, StopSignal& signal, int samplingRate,
                      HandOver& handOver,
                      const std::function<void(std::uint64_t ticket)>& requestShow)
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(samplingIntervalMs(samplingRate));
    auto sampleDue = [&] {
        return recording.pending.waiting() &&
               recording.paused.load(std::memory_order_acquire) == 0 && !handOver.isPending();
    };

    std::optional<Clock::time_point> lastShown;
    while (recording.running.load(std::memory_order_acquire) != 0) {
        // No sample can be shown before the next slot of the rate: asleep until
        // then whether or not the reader has taken one. A meter faster than the
        // rate has, and the clock wakes once a sample.
        if (lastShown) {
            const auto slot = *lastShown + interval;
            if (const auto now = Clock::now(); slot > now && !signal.sleepFor(slot - now))
                break;
        }
        // Asleep until a sample waits (or a pause ends, or Reset drops a pending
        // hand-over): no polling. Until its slot the reader keeps replacing it
        // with the meter's newest reading.
        if (!signal.waitUntil(sampleDue))
            break;
        // One interval after the previous sample was shown, not after this one
        // arrived: the wait for the meter's next frame does not slow the chosen rate.
        // After a gap (a silent meter, a pause) the sample is shown at once.
        const auto now = Clock::now();
        const auto due = lastShown ? std::max(*lastShown + interval, now) : now + interval;
        if (due > now && !signal.sleepFor(due - now))
            break;
        if (recording.pending.waiting()) {
            lastShown = due;
            requestShow(handOver.arm());
        }
    }
}
