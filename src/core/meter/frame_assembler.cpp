#include "core/meter/frame_assembler.h"

FrameAssembler::Outcome FrameAssembler::take(std::size_t received, std::optional<std::uint8_t> next)
{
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
    follows_ = Follows::Frame;
    if (wary_ || (next && positionOf(*next) == LookAlikeLastPosition))
        return Outcome::Rejected;
    return Outcome::Accepted;
}

void FrameAssembler::reset()
{
    frame_.fill(0);
    bytesAssembled_ = 0;
    synced_ = false;
    follows_ = Follows::Other;
    wary_ = false;
}
