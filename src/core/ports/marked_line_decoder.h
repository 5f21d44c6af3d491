#pragma once

// The bytes of a line set to mark damaged characters (PARMRK without IGNPAR):
// FF 00 c for a character received with a framing or parity error, FF FF for a
// real FF. Decoded into the good characters, stopping at each damaged one so that
// whoever reads knows where the stream broke. An escape split between two reads
// is carried over.

#include <cstddef>
#include <cstdint>
#include <span>

class MarkedLineDecoder {
public:
    struct Step {
        std::size_t consumed = 0; // raw bytes used up
        std::size_t written = 0;  // good characters put out
        bool damaged = false;     // stopped right after a damaged character
    };

    // Decodes from `raw` into `out` until `raw` is used up, `out` is full or a
    // damaged character was met (consumed, not written).
    Step decode(std::span<const std::uint8_t> raw, std::span<std::uint8_t> out);

private:
    enum class Escape : std::uint8_t { None, AfterFF, AfterFF00 } escape_ = Escape::None;
};
