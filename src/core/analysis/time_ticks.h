#pragma once

// Clock ticks for a time axis: a step from milliseconds to days, chosen so that
// labels keep their distance, on round local times as the recording wrote them,
// with the date where it changes.

#include <QString>

#include <cstdint>
#include <vector>

struct TimeTick {
    std::int64_t timeMs = 0; // UTC
    QString label;           // "12:03", "12:03:05", "12:03:05.250", or a date for day steps
    QString date;            // "2026-12-17" on the first tick and where the date changes
};

// The smallest step whose ticks lie at least `minSpacingPx` apart.
std::int64_t timeTickStepMs(std::int64_t spanMs, double widthPx, double minSpacingPx);

// Ticks within [startMs, endMs], in local time at `utcOffsetMin`.
std::vector<TimeTick> timeTicks(std::int64_t startMs, std::int64_t endMs, int utcOffsetMin,
                                double widthPx, double minSpacingPx = 90.0);

// Local date of a UTC instant: "2026-12-17".
QString localDateText(std::int64_t utcMs, int utcOffsetMin);
// Local time of day with milliseconds: "12:03:04.512".
QString localClockText(std::int64_t utcMs, int utcOffsetMin);
