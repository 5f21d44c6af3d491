#include "core/meter/frame_assembler.h"

namespace {

constexpr int FirstPosition = 1;
constexpr int LookAlikeLastPosition = 15;

} // namespace

FrameAssembler::Outcome FrameAssembler::commit(std::size_t received,
                                               std::optional<std::uint8_t> next)
{
    if (!synced_) {
        if (received != 1)
            return Outcome::Pending;
        const int position = positionOf(frame_[0]);
        noteHuntedByte(position);
        // Any byte carrying position 1 starts a frame.
        if (position == FirstPosition) {
            synced_ = true;
            bytesAssembled_ = 1;
        }
        return Outcome::Pending;
    }
    if (received == 0)
        return Outcome::Pending;

    bytesAssembled_ += std::min(received, frameSize - bytesAssembled_);
    if (bytesAssembled_ < frameSize)
        return Outcome::Pending;

    // Whatever the check says, the next byte is hunted for afresh; the 14 bytes
    // just taken are not searched for another frame start.
    synced_ = false;
    bytesAssembled_ = 0;
    if (!checkFrameAndClearDegrees(frame_)) {
        follows_ = Follows::Other;
        return Outcome::Rejected;
    }
    follows_ = hasDamagedDigit(frame_) ? Follows::UnreadableFrame : Follows::Frame;
    if (wary_ || (next && positionOf(*next) == LookAlikeLastPosition))
        return Outcome::Rejected;
    return Outcome::Accepted;
}

void FrameAssembler::noteHuntedByte(int position)
{
    switch (follows_) {
    case Follows::Frame:
    case Follows::UnreadableFrame:
        if (position == FirstPosition) {
            wary_ = false; // frames follow each other as 14-byte frames do
        } else if (position == LookAlikeLastPosition && follows_ == Follows::UnreadableFrame) {
            follows_ = Follows::FifteenAfterUnreadable;
            return;
        }
        break;
    case Follows::FifteenAfterUnreadable:
        if (position == FirstPosition)
            wary_ = true;
        break;
    case Follows::Other:
        break;
    }
    follows_ = Follows::Other;
}

void FrameAssembler::reset()
{
    frame_.fill(0);
    bytesAssembled_ = 0;
    synced_ = false;
    follows_ = Follows::Other;
    wary_ = false;
}
