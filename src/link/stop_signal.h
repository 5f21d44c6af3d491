#pragma once

// Where a worker waits: for a while, or until a condition holds, and in either
// case no longer than until Stop. A notify() wakes a waiter to look again.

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

    // Waits until `condition` holds; false when stop was asked first. Whoever makes
    // the condition true calls notify() afterwards.
    template <typename Condition> bool waitUntil(Condition condition)
    {
        std::unique_lock lock(mutex_);
        ++conditionWaiters_;
        wake_.wait(lock, [&] { return stopped_ || condition(); });
        --conditionWaiters_;
        return !stopped_;
    }

    // Wakes a waitUntil() under way; a sleepFor() sleeps on (it waits for no
    // condition, and waking it would cost a context switch for nothing).
    void notify()
    {
        // Taking the lock orders the change before the waiter's next look: no
        // wake-up is lost between its test and its wait.
        bool waiting = false;
        {
            std::lock_guard lock(mutex_);
            waiting = conditionWaiters_ > 0;
        }
        if (waiting)
            wake_.notify_all();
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
    int conditionWaiters_ = 0;
};
