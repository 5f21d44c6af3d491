#pragma once

// When to read the meter's next frame without waking for its first byte.
//
// A meter sends its frames at a steady period. Woken by a frame's first byte, the
// reader sleeps until the frame is whole and reads it: two wake-ups a frame. Once
// the period is known from the first bytes of consecutive frames, the reader can
// sleep until the next frame is whole instead: one. Every few frames it waits for
// a first byte again, which keeps the phase and refines the period; anything but
// one whole frame where one was due hands back to waiting for first bytes.
//
// Pure arithmetic on the times it is given; it reads no clock.

#include <chrono>
#include <optional>

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // Frames come no faster than `shortest` apart (a frame and the time to read it
    // whole) and no slower than `longest` (the silence after which the meter is
    // called silent); outside those the reader waits for first bytes.
    FramePacer(Clock::duration shortest, Clock::duration longest)
        : shortest_(shortest), longest_(longest)
    {
    }

    // Waited for since a paced read: a frame's first byte arrived at `at`, and the
    // frame was then read whole, alone.
    void firstByteSeen(Clock::time_point at);
    // The read at nextRead() found one whole frame, alone.
    void pacedFrameRead();
    // Anything else (no frame, part of one, two, a pause, a hang-up): the next
    // frame is waited for by its first byte. The period learnt stays: that
    // frame resumes the pace.
    void losePhase();

    // When the next frame will be whole in the port (`frameTime` after its first
    // byte), or none: wait for its first byte.
    std::optional<Clock::time_point> nextRead(Clock::duration frameTime) const;

    std::optional<Clock::duration> period() const { return period_; }

    // Paced frames between two that are waited for.
    static constexpr int PacedRun = 16;

private:
    Clock::duration shortest_;
    Clock::duration longest_;
    std::optional<Clock::time_point> anchor_; // the first byte last waited for
    int framesSinceAnchor_ = 0;
    int pacedLeft_ = 0;
    std::optional<Clock::duration> period_;
};
