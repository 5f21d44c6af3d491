#pragma once

// The analogue dial's ranges and needle: which printed scale a reading goes on,
// how it is scaled onto it, and where the needle ends.

#include "core/meter/mode_index.h"
#include "core/meter/picture_id.h"

#include <QPoint>

#include <array>
#include <cstdint>

struct DialScale {
    PictureId scalePicture; // the picture of the printed scale
    int needleScale;        // full deflection in scaled units (4, 6 or 10)
    double rangeTop;        // the largest reading the range covers
};

// By range number, numbered as the functions' ScaleSpans and the graph's scales are.
inline constexpr int DialRangeCount = 58;
extern const std::array<DialScale, DialRangeCount> DialScaleTable;

// The needle turns about the centre of the scale arc, and its tip lies on the arc:
// (6, 204) at full negative scale, (205, 6) at zero, (404, 204) at full positive.
inline constexpr QPoint NeedlePivot(205, 204);
inline constexpr int NeedleLength = 199;

// The range for a reading of `value` in `mode`; 0 for Mode::None (or an unknown mode).
std::uint16_t chooseDialRange(double value, ModeIndex mode);

// What brings a reading onto the printed scale: 1, 10, 100 or 1000.
double dialDivisor(double rangeTop);

// The scaled, clamped needle value for a reading on a range (0 on range 0).
double needleValue(std::uint16_t range, double value);

// The needle's free end for a reading on a range.
QPoint needleEnd(std::uint16_t range, double value);
