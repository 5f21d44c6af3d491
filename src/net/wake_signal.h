#pragma once

// Wakes the publisher's thread from any thread: a reading queued, a stop asked
// for, a name lookup answered. An eventfd, so that the thread can wait on it
// and on the broker's socket in one poll().

#include <chrono>

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void wake();
    // Waits for a wake-up at most `timeout` (1 ms at least), and takes it.
    void sleep(std::chrono::milliseconds timeout);
    // After a poll() that found fd() readable.
    void clear();
    // For poll(); -1 if none could be made (then sleep() only waits).
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
