#pragma once

// The sampling thread: paces the recording at the chosen rate by handing each
// taken sample to the GUI thread one sampling interval after it was taken.

#include "link/hand_over.h"
#include "link/recording.h"
#include "link/stop_signal.h"

#include <cstdint>
#include <functional>
#include <optional>

// Runs while recording.running is set: whenever a sample is waiting, the
// recording is not paused and no hand-over is pending, waits until one sampling
// interval has passed since the previous sample was shown (the first one interval
// after it was taken) and asks the GUI thread to show it (requestShow gets the
// hand-over ticket).
// Whoever changes sampleReady, paused or the hand-over notifies `signal`.
void runSamplingClock(Recording& recording, StopSignal& signal, int samplingRate,
                      HandOver& handOver,
                      const std::function<void(std::uint64_t ticket)>& requestShow);
