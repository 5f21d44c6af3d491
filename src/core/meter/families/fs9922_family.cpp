// PLACEHOLDER: replaced by the family's real layout (scaffolding only).

#include "core/meter/families/families.h"

namespace {

constexpr std::array<std::int32_t, 1> Bauds{2400};

ScanResult scan(std::span<const std::uint8_t>)
{
    return {FrameScan::NoFrameHere};
}

std::optional<MeterReading> read(std::span<const std::uint8_t>)
{
    return std::nullopt;
}

LcdDisplay display(std::span<const std::uint8_t>)
{
    return {};
}

const ProtocolFamily Family{
    Protocol::Fs9922,
    "fs9922",
    "",
    LineSettings{},
    Bauds,
    14,
    4,
    false,
    {},
    std::chrono::milliseconds(0),
    std::chrono::milliseconds(1000),
    scan,
    read,
    display,
};

} // namespace

const ProtocolFamily& fs9922Family()
{
    return Family;
}
