#pragma once

// Tells which family a meter speaks from the bytes heard at one speed, without
// ever asking it: every family that streams at that speed frames the same bytes
// side by side, and the family decided on is the one, and only one, whose frames
// twice in a row made readings. Pure: the caller reads the port and passes the
// characters that arrived whole, and says where one arrived damaged.

#include "core/meter/family_framer.h"
#include "core/meter/protocol_family.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class ProtocolListener {
public:
    // Listens for the families of `families` that send at `baud` unasked.
    explicit ProtocolListener(std::int32_t baud,
                              std::span<const ProtocolFamily* const> families = protocolFamilies());

    // Takes bytes in arrival order. Once decided, further bytes change nothing.
    void push(std::span<const std::uint8_t> bytes);
    // A character arrived damaged (a framing or parity error) here, between the
    // bytes pushed before and after: no frame spans it, and no run of frames.
    void takeDamaged();

    // The family heard, once exactly one has made two readings in a row.
    std::optional<Protocol> decided() const { return decided_; }
    // The reading of the frame that decided it.
    const MeterReading& reading() const { return reading_; }
    // More than one family made two readings in a row: the bytes fit several.
    bool ambiguous() const { return ambiguous_; }

    // The families listened for, in the registry's order.
    std::vector<Protocol> candidates() const;
    std::int32_t baud() const { return baud_; }
    // Any character arrived at all (damaged ones included).
    bool heardBytes() const { return heard_ > 0; }
    // Characters that arrived with a framing or parity error.
    std::size_t errorMarks() const { return errorMarks_; }

private:
    struct Candidate {
        FamilyFramer framer;
        // The last frame read to a reading with no byte dropped since.
        bool lastFrameRead = false;
        bool scored = false;
    };

    void takeCharacter(std::uint8_t byte);
    void decideIfOne();

    std::int32_t baud_;
    std::vector<Candidate> candidates_;
    std::optional<Protocol> decided_;
    bool ambiguous_ = false;
    MeterReading reading_;
    std::size_t heard_ = 0;
    std::size_t errorMarks_ = 0;
};
