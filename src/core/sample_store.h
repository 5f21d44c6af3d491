#pragma once

// The recording: one value and one local time per sample, in the order taken,
// up to 30000 samples, after which recording starts again at slot 0.
//
// The reader thread appends; the GUI thread restarts, marks mode starts and reads.
// An append writes its slot before it publishes the new count (release), so a
// reader that stays below count() (acquire) never sees a half-written slot.

#include "core/local_time.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

class SampleStore {
public:
    static constexpr std::uint16_t capacity = 30000;

    SampleStore();

    // Records one sample. When the store is full it first starts again at the
    // front, resets modeStart and calls the wrap hook.
    void appendSample(double value, const LocalTime& time);

    // Reset: recording starts again at the front; the old slots are left as they are.
    // With keepNewest, the newest sample moves to the front as the first of the new
    // recording (a sample that was taken but not yet shown).
    void restart(bool keepNewest = false);

    // Takes back the newest sample (one that will never be shown).
    void withdrawNewest();

    // Called (on the appending thread) when the store starts again at the front,
    // so that the next shown sample begins a new run.
    void setWrapHook(std::function<void()> hook) { wrapHook_ = std::move(hook); }

    std::uint16_t count() const { return count_.load(std::memory_order_acquire); }
    std::uint16_t modeStart() const { return modeStart_.load(std::memory_order_acquire); }
    void setModeStart(std::uint16_t index) { modeStart_.store(index, std::memory_order_release); }

    double value(std::size_t index) const { return values[index]; }
    const LocalTime& time(std::size_t index) const { return times[index]; }

private:
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };

public:
    // All memory is taken once, zero-filled: from the system's zeroed pages, which
    // become resident only as samples fill them (a full store is 840 KB).
    const std::unique_ptr<double[], Free> values;
    const std::unique_ptr<LocalTime[], Free> times;

private:
    std::atomic<std::uint16_t> count_{0};
    std::atomic<std::uint16_t> modeStart_{0};
    std::function<void()> wrapHook_;
    // Keeps Reset's restart from landing in the middle of an append.
    std::mutex mutex_;
};
