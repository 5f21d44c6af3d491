#pragma once

// The MAX/MIN rules of a recording: a run starts at every change of mode, overloads
// never enter it, and equal readings refresh the extreme's time.

#include "core/frame_decoder.h"

#include <QString>

#include <cstdint>

struct MaxMinUpdate {
    bool newRun = false;     // the mode changed: this sample starts a run
    bool maxReached = false; // maxValue was reached or passed: refresh its box and time
    bool minReached = false;
};

// The texts of the four MAX/MIN boxes: "0" until a run sets them.
struct MaxMinBoxes {
    QString maxValue = QStringLiteral("0");
    QString maxTime = QStringLiteral("0");
    QString minValue = QStringLiteral("0");
    QString minTime = QStringLiteral("0");
    friend bool operator==(const MaxMinBoxes&, const MaxMinBoxes&) = default;
};

// Applies one shown sample to the extremes and the last mode seen.
MaxMinUpdate applyMaxMin(const MeterReading& reading, double& maxValue, double& minValue,
                         ModeIndex& lastMode);

// The first slot of a run that starts with the newest sample; 0 when the store was
// restarted after that sample was taken (there is no slot count - 1 then).
std::uint16_t modeStartFor(std::uint16_t count);

// Milliseconds between samples at `rate` samples a minute (1..120).
int samplingIntervalMs(int rate);
