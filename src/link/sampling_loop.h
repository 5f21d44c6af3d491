#pragma once

// The sampling thread's procedure and the one-shot hand-over of a taken sample
// to the GUI thread.

#include "link/recording.h"
#include "link/stop_signal.h"

#include <atomic>
#include <cstdint>
#include <functional>

// At most one hand-over is pending: a newer request replaces an older one, Reset
// cancels the pending one, Stop leaves it to run.
class HandOver {
public:
    // Makes a new request pending and returns its ticket.
    std::uint64_t arm()
    {
        const std::uint64_t ticket = issued_.fetch_add(1, std::memory_order_relaxed) + 1;
        pending_.store(ticket, std::memory_order_release);
        return ticket;
    }
    // True once for the pending ticket; false for a replaced or cancelled one.
    bool claim(std::uint64_t ticket)
    {
        std::uint64_t expected = ticket;
        return pending_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }
    void cancel() { pending_.store(0, std::memory_order_release); }
    bool isPending() const { return pending_.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<std::uint64_t> issued_{0};
    std::atomic<std::uint64_t> pending_{0};
};

// Loops while recording.running is set: whenever a sample is waiting and the
// recording is not paused, waits one sampling interval and asks the GUI thread to
// show it (requestShow gets the hand-over ticket). Returns 1.
int samplingLoop(Recording& recording, StopSignal& stop, int samplingRate, HandOver& handOver,
                 const std::function<void(std::uint64_t ticket)>& requestShow);
