#pragma once

// The frame reader thread's procedure: reads the port, assembles frames, hands
// every accepted frame on, and takes one sample whenever one is wanted.

#include "core/frame_assembler.h"
#include "core/local_time.h"
#include "link/recording.h"

#include <cstddef>
#include <functional>

class SerialPort;

struct ReaderHooks {
    // Gets every accepted frame by value, on the reader thread, in order.
    std::function<void(const ReadingFrame&)> frameSink;
    // Sees every port read: bytes asked for and the result (for diagnostics and tests).
    std::function<void(std::size_t requested, long received)> readTrace;
    // The time stamped on a sample.
    std::function<LocalTime()> clock = [] { return LocalTime::now(); };
};

// Runs while recording.running is set.
void runFrameReader(Recording& recording, SerialPort& port, FrameAssembler& assembler,
                    const ReaderHooks& hooks);
