#include "core/max_min.h"

#include <algorithm>

MaxMinUpdate applyMaxMin(const MeterReading& reading, double& maxValue, double& minValue,
                         ModeIndex& lastMode)
{
    MaxMinUpdate update;
    const double value = reading.value;
    const bool overload = isOverload(value);

    if (reading.mode != lastMode) {
        update.newRun = true;
        maxValue = minValue = overload ? 0.0 : value;
        lastMode = reading.mode;
    }
    if (!overload && value >= maxValue) {
        maxValue = value;
        update.maxReached = true;
    }
    if (!overload && value <= minValue) {
        minValue = value;
        update.minReached = true;
    }
    return update;
}

std::uint16_t modeStartFor(std::uint16_t count)
{
    return count == 0 ? 0 : static_cast<std::uint16_t>(count - 1);
}

int samplingIntervalMs(int rate)
{
    return 60000 / std::clamp(rate, 1, 120);
}
