#pragma once

// The sampling thread: paces the recording at the chosen rate by asking the GUI
// thread to show the waiting sample (the meter's newest reading) at each slot.

#include "link/hand_over.h"
#include "link/recording.h"
#include "link/stop_signal.h"

#include <cstdint>
#include <functional>
#include <optional>

// Runs while recording.running is set: whenever a sample is waiting, the
// recording is not paused and no hand-over is pending, waits until one sampling
// interval has passed since the previous sample was shown (the first one interval
// after the first frame arrived) and asks the GUI thread to show the waiting
// sample (requestShow gets the hand-over ticket).
// Whoever makes a sample wait, or changes paused or the hand-over, notifies `signal`.
void runSamplingClock(Recording& recording, StopSignal& signal, int samplingRate,
                      HandOver& handOver,
                      const std::function<void(std::uint64_t ticket)>& requestShow);
