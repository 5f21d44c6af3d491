#pragma once

// Finds frame starts in the meter's byte stream and assembles 14-byte frames.
// The reader thread drives it with real port reads; tests, the fuzz test and the
// benchmarks drive the very same code with byte buffers.

#include "core/meter/frame_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

class FrameAssembler {
public:
    enum class Outcome {
        Pending,  // more bytes are needed
        Accepted, // frame() holds a checked frame
        Rejected, // 14 bytes were taken but their positions were wrong; they are dropped
    };

    // How many bytes the next read should ask for: 1 while hunting for a frame
    // start, the rest of the frame while assembling.
    std::size_t bytesWanted() const { return synced_ ? frameSize - bytesAssembled_ : 1; }

    // Where the next read must put its bytes (room for bytesWanted()).
    std::uint8_t* writePosition() { return frame_.data() + (synced_ ? bytesAssembled_ : 0); }

    // Takes the result of a read of `received` bytes (at most bytesWanted()) into writePosition().
    Outcome commit(std::size_t received);

    bool synced() const { return synced_; }
    std::size_t bytesAssembled() const { return bytesAssembled_; }
    const ReadingFrame& frame() const { return frame_; }
    ReadingFrame& frame() { return frame_; }

    void reset();

    static constexpr std::size_t frameSize = 14;

private:
    ReadingFrame frame_{};
    std::size_t bytesAssembled_ = 0;
    bool synced_ = false;
};

// Runs a buffer through an assembler the way the reader does with a port that has
// all of it waiting: one byte a read while hunting, the rest of the frame in one read.
// Calls onFrame for every accepted frame; returns the number of bytes consumed (all).
template <typename OnFrame>
std::size_t assembleFrames(FrameAssembler& assembler, std::span<const std::uint8_t> bytes,
                           OnFrame&& onFrame)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t n = std::min(assembler.bytesWanted(), bytes.size() - pos);
        std::uint8_t* dst = assembler.writePosition();
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = bytes[pos + i];
        pos += n;
        if (assembler.commit(n) == FrameAssembler::Outcome::Accepted)
            onFrame(assembler.frame());
    }
    return pos;
}
