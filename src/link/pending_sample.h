#pragma once

// The sample waiting for its slot: the meter's latest undamaged reading and the
// time its frame arrived. The reader replaces it with every such frame, so that
// the row shown at the slot carries what the meter showed just before, at the
// time it showed it. It crosses threads only by copy, under its own small lock.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"

#include <mutex>
#include <optional>

struct TakenSample {
    MeterReading reading;
    LocalTime takenAt;
};

class PendingSample {
public:
    // Reader thread: the newest reading replaces the one waiting. True when none
    // was waiting (the sampling clock has a sample to wait for now).
    bool replace(const TakenSample& sample)
    {
        std::lock_guard lock(mutex_);
        const bool first = !sample_.has_value();
        sample_ = sample;
        return first;
    }
    // GUI thread: takes the waiting sample, if any; none waits afterwards.
    std::optional<TakenSample> take()
    {
        std::lock_guard lock(mutex_);
        std::optional<TakenSample> taken;
        taken.swap(sample_);
        return taken;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        sample_.reset();
    }
    bool waiting() const
    {
        std::lock_guard lock(mutex_);
        return sample_.has_value();
    }
    // A copy of the waiting sample, leaving it waiting.
    std::optional<TakenSample> peek() const
    {
        std::lock_guard lock(mutex_);
        return sample_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<TakenSample> sample_;
};
