#pragma once

// The MAX/MIN rules of a recording. A run starts at every change of function (and
// at Reset and when the store starts again at the front) and clears both boxes;
// the boxes never show a value of another function. Overloads are not measured
// values and never enter the extremes; while a run holds only overloads the boxes
// read "0L" (or "-0L"). The first measured reading sets both extremes; after it a
// reading at or beyond an extreme moves it and refreshes its time.

#include "core/meter/frame_decoder.h"

#include <QString>

#include <cstdint>

// The texts of the four MAX/MIN boxes: "0" until the first run sets them.
struct MaxMinBoxes {
    QString maxValue = QStringLiteral("0");
    QString maxTime = QStringLiteral("0");
    QString minValue = QStringLiteral("0");
    QString minTime = QStringLiteral("0");
    friend bool operator==(const MaxMinBoxes&, const MaxMinBoxes&) = default;
};

struct MaxMinRun {
    double maxValue = 0.0; // 0 while the run has no measured reading
    double minValue = 0.0;
    bool measured = false; // a measured (not overload) reading has entered the run
    MaxMinBoxes boxes;
};

struct MaxMinUpdate {
    bool newRun = false;     // the mode changed: this sample starts a run
    bool maxReached = false; // maxValue was reached or passed: its box and time refreshed
    bool minReached = false;
    bool boxesChanged = false;
};

// A new run: no extreme yet, both boxes empty.
void startNewRun(MaxMinRun& run);

// Applies one shown sample, shown at `timeText`, to the run and the last mode seen.
MaxMinUpdate applyMaxMin(const MeterReading& reading, const QString& timeText, ModeIndex& lastMode,
                         MaxMinRun& run);

// The first slot of a run that starts with the newest sample; 0 when the store was
// restarted after that sample was taken (there is no slot count - 1 then).
std::uint16_t modeStartFor(std::uint16_t count);
