#pragma once

// The recording: one value and one local time per sample, in the order shown,
// up to 30000 samples, after which recording starts again at slot 0.
//
// One thread owns it (the GUI thread, which appends a sample when it shows it
// and paints from the same arrays): no locks, no atomics.

#include "core/record/local_time.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

class SampleStore {
public:
    static constexpr std::uint16_t capacity = 30000;

    SampleStore();

    // Records one sample. When the store is full it first starts again at the
    // front, resets modeStart and calls the wrap hook.
    void appendSample(double value, const LocalTime& time);

    // Reset: recording starts again at the front; the old slots are left as they are.
    void restart();

    // Called when the store starts again at the front, so that the next shown
    // sample begins a new run.
    void setWrapHook(std::function<void()> hook) { wrapHook_ = std::move(hook); }

    // Starts again at the front after `count` samples instead of `capacity`
    // (1..capacity), so that tests meet the wrap without 30000 samples.
    void wrapAfter(std::uint16_t count);

    std::uint16_t count() const { return count_; }
    std::uint16_t modeStart() const { return modeStart_; }
    void setModeStart(std::uint16_t index) { modeStart_ = index; }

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
    std::uint16_t count_ = 0;
    std::uint16_t modeStart_ = 0;
    std::uint16_t wrapAfter_ = capacity;
    std::function<void()> wrapHook_;
};
