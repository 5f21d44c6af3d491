#pragma once

// State shared by the reader thread, the sampling thread and the GUI thread for
// one recording: the store, the reading being handed over, the flags and the mode
// of the current MAX/MIN run. A MeterSession owns one; the views see only its store.

#include "core/frame_decoder.h"
#include "core/sample_store.h"

#include <atomic>

struct Recording {
    Recording()
    {
        // A store that starts again at the front starts a new MAX/MIN run too.
        store.setWrapHook([this] { lastMode.store(Mode::None, std::memory_order_release); });
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    SampleStore store;

    // Written by the reader only while sampleReady is 0, read by the GUI thread
    // only while it is 1.
    MeterReading reading;

    std::atomic<int> running{0};
    std::atomic<int> paused{0};
    std::atomic<int> sampleReady{0};

    // The mode of the previous shown sample; 0 makes the next one start a new run.
    std::atomic<ModeIndex> lastMode{Mode::None};
};
