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

    // How many bytes the assembler takes next: 1 while hunting for a frame start,
    // the rest of the frame while assembling. (The reader reads what the port
    // has and feeds it through assembleFrames in these steps.)
    std::size_t bytesWanted() const { return synced_ ? frameSize - bytesAssembled_ : 1; }

    // Where the next step's bytes go (room for bytesWanted()).
    std::uint8_t* writePosition() { return frame_.data() + (synced_ ? bytesAssembled_ : 0); }

    // Takes `received` bytes (at most bytesWanted()) put at writePosition().
    // `next` is the byte that follows them in the stream, when it is already
    // there.
    Outcome commit(std::size_t received, std::optional<std::uint8_t> next = std::nullopt)
    {
        return synced_ ? take(received, next) : hunt(received);
    }

    bool synced() const { return synced_; }
    std::size_t bytesAssembled() const { return bytesAssembled_; }
    const ReadingFrame& frame() const { return frame_; }
    ReadingFrame& frame() { return frame_; }

    void reset();

    // Rejecting every frame: the stream has the 15-byte look-alike's rhythm.
    bool wary() const { return wary_; }

    static constexpr std::size_t frameSize = 14;

private:
    // Noise passes through here a byte at a time: kept inline.
    Outcome hunt(std::size_t received);
    Outcome take(std::size_t received, std::optional<std::uint8_t> next);

    static constexpr int FirstPosition = 1;
    static constexpr int LookAlikeLastPosition = 15;

    // What the byte taken while hunting directly follows.
    enum class Follows : std::uint8_t { Other, Frame, FifteenAfterUnreadable };

    ReadingFrame frame_{};
    std::size_t bytesAssembled_ = 0;
    bool synced_ = false;
    Follows follows_ = Follows::Other;
    bool wary_ = false;
};

inline FrameAssembler::Outcome FrameAssembler::hunt(std::size_t received)
{
    if (received != 1)
        return Outcome::Pending;
    const int position = positionOf(frame_[0]);
    const Follows follows = follows_;
    follows_ = Follows::Other;
    if (position == FirstPosition) {
        // Any byte carrying position 1 starts a frame. Straight after a frame it
        // is a stream of 14-byte frames; after an unreadable frame and one
        // position-15 byte, the look-alike's rhythm.
        wary_ = follows == Follows::FifteenAfterUnreadable || (wary_ && follows != Follows::Frame);
        synced_ = true;
        bytesAssembled_ = 1;
        return Outcome::Pending;
    }
    // One branch, rarely taken, for both conditions: noise is hunted through here.
    const bool fifteenAfterFrame =
        (position == LookAlikeLastPosition) & (follows == Follows::Frame);
    if (fifteenAfterFrame && hasDamagedDigit(frame_)) {
        // The byte hunted for took the place of the frame's byte 1 only: its
        // digits are still there to be judged, and only this rare case needs them.
        follows_ = Follows::FifteenAfterUnreadable;
    }
    return Outcome::Pending;
}

// Runs a buffer (what one read of the port got) through an assembler: one byte
// at a time while hunting, the rest of a frame in one step. Calls onFrame for
// every accepted frame; returns the number of bytes consumed (all).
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
