#pragma once

// One whole frame of any family, as it arrived (parity bits kept), by value.

#include "core/meter/protocol_family.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

struct MeterFrame {
    Protocol protocol = DefaultProtocol;
    std::uint8_t size = 0;
    std::array<std::uint8_t, MaxFrameSize> bytes{};

    static MeterFrame of(Protocol protocol, std::span<const std::uint8_t> frame)
    {
        MeterFrame f;
        f.protocol = protocol;
        f.size = std::uint8_t(std::min(frame.size(), MaxFrameSize));
        std::copy_n(frame.begin(), f.size, f.bytes.begin());
        return f;
    }
    std::span<const std::uint8_t> span() const { return {bytes.data(), size}; }
    friend bool operator==(const MeterFrame& a, const MeterFrame& b)
    {
        return a.protocol == b.protocol && std::ranges::equal(a.span(), b.span());
    }
};
