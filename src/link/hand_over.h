#pragma once

// The one-shot hand-over of a taken sample from the sampling thread to the GUI
// thread. At most one request is pending: a newer request replaces an older one,
// Reset cancels the pending one, Stop settles it.

#include <atomic>
#include <cstdint>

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
    // True when a request was pending, whichever it was; it is no longer.
    bool claimPending() { return pending_.exchange(0, std::memory_order_acq_rel) != 0; }
    void cancel() { pending_.store(0, std::memory_order_release); }
    bool isPending() const { return pending_.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<std::uint64_t> issued_{0};
    std::atomic<std::uint64_t> pending_{0};
};
