// PLACEHOLDER: replaced by the family's encoder (scaffolding only).

#include "link/encoders/simulated_show.h"

std::vector<std::uint8_t> encodeDtm0660Frame(const SimulatedShow&)
{
    return {};
}
