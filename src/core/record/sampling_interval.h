#pragma once

// The pace of sampling: the rate is set in samples a minute.

#include <algorithm>

// Milliseconds between samples at `rate` samples a minute (1..120).
constexpr int samplingIntervalMs(int rate)
{
    return 60000 / std::clamp(rate, 1, 120);
}
