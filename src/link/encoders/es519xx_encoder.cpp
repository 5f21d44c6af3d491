// PLACEHOLDER: replaced by the family's encoder (scaffolding only).

#include "link/encoders/simulated_show.h"

std::vector<std::uint8_t> encodeEs519xxFrame(const SimulatedShow&)
{
    return {};
}
