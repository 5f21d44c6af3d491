#include "core/meter/protocol_listener.h"

#include <algorithm>

ProtocolListener::ProtocolListener(std::int32_t baud,
                                   std::span<const ProtocolFamily* const> families)
    : baud_(baud)
{
    for (const ProtocolFamily* family : families) {
        // Polled meters say nothing until asked, and listening never asks.
        if (family->hostSends)
            continue;
        if (std::ranges::find(family->bauds, baud) == family->bauds.end())
            continue;
        candidates_.push_back({FamilyFramer(*family)});
    }
}

std::vector<Protocol> ProtocolListener::candidates() const
{
    std::vector<Protocol> ids;
    for (const Candidate& c : candidates_)
        ids.push_back(c.framer.family().id);
    return ids;
}

void ProtocolListener::push(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes) {
        if (decided_)
            return;
        takeCharacter(byte);
    }
}

void ProtocolListener::takeDamaged()
{
    if (decided_)
        return;
    ++heard_;
    ++errorMarks_;
    for (Candidate& c : candidates_) {
        c.framer.reset();
        c.lastFrameRead = false;
    }
}

void ProtocolListener::takeCharacter(std::uint8_t byte)
{
    ++heard_;
    bool anyScored = false;
    for (Candidate& c : candidates_) {
        // A byte at a time, so that a batch boundary never decides anything: a
        // frame and the bytes dropped around it are seen in their order.
        int frames = 0;
        bool firstRead = false;
        bool lastRead = false;
        MeterReading lastReading;
        const std::size_t dropped =
            c.framer.push(std::span(&byte, 1), [&](std::span<const std::uint8_t> frame) {
                const std::optional<MeterReading> r = c.framer.family().read(frame);
                if (frames == 0)
                    firstRead = r.has_value();
                else if (lastRead && r)
                    c.scored = true; // two readings back to back in this one byte
                lastRead = r.has_value();
                if (r)
                    lastReading = *r;
                ++frames;
            });
        if (frames == 0) {
            if (dropped > 0)
                c.lastFrameRead = false;
            continue;
        }
        // Where bytes were dropped in the same byte's framing as a frame, they
        // may lie on either side of it: count them as both, which can only delay
        // a decision, never make a wrong one.
        if (dropped == 0 && c.lastFrameRead && firstRead)
            c.scored = true;
        c.lastFrameRead = dropped == 0 && lastRead;
        if (c.scored && !anyScored) {
            reading_ = lastReading;
            anyScored = true;
        }
    }
    if (anyScored)
        decideIfOne();
}

void ProtocolListener::decideIfOne()
{
    const auto scored =
        std::ranges::count_if(candidates_, [](const Candidate& c) { return c.scored; });
    if (scored > 1) {
        ambiguous_ = true;
        return;
    }
    if (scored == 1 && !ambiguous_) {
        for (const Candidate& c : candidates_) {
            if (c.scored)
                decided_ = c.framer.family().id;
        }
    }
}
