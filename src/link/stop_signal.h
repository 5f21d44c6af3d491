#pragma once

// An interruptible sleep: a worker sleeps on it, Stop wakes it at once.

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
public:
    // Sleeps for `duration`; false when stop was asked (before or during the sleep).
    template <typename Rep, typename Period>
    bool sleepFor(std::chrono::duration<Rep, Period> duration)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, duration, [this] { return stopped_; });
    }

    void requestStop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
    }

    void rearm()
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};
