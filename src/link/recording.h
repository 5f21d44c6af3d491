#pragma once

// One recording: the store and the mode of the current MAX/MIN run, which only
// the GUI thread touches, the sample waiting for its slot, which the reader
// writes and the GUI thread takes, and the flags the threads share. A
// MeterSession owns one; the views see only its store.

#include "core/meter/frame_decoder.h"
#include "core/record/sample_store.h"
#include "link/pending_sample.h"

#include <atomic>

struct Recording {
    Recording()
    {
        // A store that starts again at the front starts a new MAX/MIN run too.
        store.setWrapHook([this] { lastMode = Mode::None; });
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // GUI thread only: appended when a sample is shown.
    SampleStore store;
    // The mode of the previous shown sample; None makes the next one start a new run.
    ModeIndex lastMode = Mode::None;

    PendingSample pending;

    std::atomic<int> running{0};
    std::atomic<int> paused{0};
};
