#include "core/meter/frame_assembler.h"

FrameAssembler::Outcome FrameAssembler::commit(std::size_t received)
{
    if (!synced_) {
        // Any byte carrying position 1 starts a frame.
        if (received == 1 && positionOf(frame_[0]) == 1) {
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
    return checkFrameAndClearDegrees(frame_) ? Outcome::Accepted : Outcome::Rejected;
}

void FrameAssembler::reset()
{
    frame_.fill(0);
    bytesAssembled_ = 0;
    synced_ = false;
}
