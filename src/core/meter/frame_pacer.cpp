#include "core/meter/frame_pacer.h"

void FramePacer::firstByteSeen(Clock::time_point at)
{
    if (anchor_) {
        // Every frame since the anchor was read whole where it was due (a missing
        // one would have lost the phase), so the span is that many periods.
        const Clock::duration measured = (at - *anchor_) / (framesSinceAnchor_ + 1);
        if (measured >= shortest_ && measured <= longest_)
            period_ = measured;
        else
            period_.reset();
    }
    anchor_ = at;
    framesSinceAnchor_ = 0;
    pacedLeft_ = period_ ? PacedRun : 0;
}

void FramePacer::pacedFrameRead()
{
    ++framesSinceAnchor_;
    --pacedLeft_;
}

void FramePacer::losePhase()
{
    anchor_.reset();
    framesSinceAnchor_ = 0;
    pacedLeft_ = 0;
}

std::optional<FramePacer::Clock::time_point> FramePacer::nextRead(Clock::duration frameTime) const
{
    if (!anchor_ || !period_ || pacedLeft_ <= 0)
        return std::nullopt;
    return *anchor_ + *period_ * (framesSinceAnchor_ + 1) + frameTime;
}
