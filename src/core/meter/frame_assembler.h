#pragma once

// Finds frame starts in the meter's byte stream and assembles 14-byte frames.
// The reader thread drives it with real port reads; tests, the fuzz test and the
// benchmarks drive the very same code with byte buffers.
//
// A look-alike: a meter of the 15-byte segment family sends positions 1..14 and
// then 15, so its first 14 bytes would pass for a frame. Two rules keep them out:
// - 14 bytes directly followed, in the same read, by a position-15 byte are rejected;
// - the look-alike's rhythm, a frame with a digit our meters never show, one
//   position-15 byte and at once the next position-1 byte, makes the assembler
//   wary: it rejects every frame until a frame is directly followed by a
//   position-1 byte, as in a stream of 14-byte frames. The look-alike's digit
//   codes are not ours, so its frames show such digits; a noise byte between two
//   of our frames leaves the assembler as it was.
// readingFromFrame refuses those digits too: no frame of the look-alike read
// before the assembler is wary (a byte at a time) becomes a reading.

#include "core/meter/frame_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class FrameAssembler {
public:
    enum class Outcome {
        Pending,  // more bytes are needed
        Accepted, // frame() holds a checked frame
        Rejected, // 14 bytes were taken but their positions were wrong, or they are a
                  // look-alike's; they are dropped
    };

    // How many bytes the next read should ask for: 1 while hunting for a frame
    // start, the rest of the frame while assembling.
    std::size_t bytesWanted() const { return synced_ ? frameSize - bytesAssembled_ : 1; }

    // Where the next read must put its bytes (room for bytesWanted()).
    std::uint8_t* writePosition() { return frame_.data() + (synced_ ? bytesAssembled_ : 0); }

    // Takes the result of a read of `received` bytes (at most bytesWanted()) into
    // writePosition(). `next` is the byte that came right after them in the same
    // read, when there is one.
    Outcome commit(std::size_t received, std::optional<std::uint8_t> next = std::nullopt);

    bool synced() const { return synced_; }
    std::size_t bytesAssembled() const { return bytesAssembled_; }
    const ReadingFrame& frame() const { return frame_; }
    ReadingFrame& frame() { return frame_; }

    void reset();

    // Rejecting every frame: the stream has the 15-byte look-alike's rhythm.
    bool wary() const { return wary_; }

    static constexpr std::size_t frameSize = 14;

private:
    // What the byte taken while hunting directly follows.
    enum class Follows : std::uint8_t { Other, Frame, UnreadableFrame, FifteenAfterUnreadable };

    void noteHuntedByte(int position);

    ReadingFrame frame_{};
    std::size_t bytesAssembled_ = 0;
    bool synced_ = false;
    Follows follows_ = Follows::Other;
    bool wary_ = false;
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
        const std::optional<std::uint8_t> next =
            pos < bytes.size() ? std::optional<std::uint8_t>(bytes[pos]) : std::nullopt;
        if (assembler.commit(n, next) == FrameAssembler::Outcome::Accepted)
            onFrame(assembler.frame());
    }
    return pos;
}
