#pragma once

// The trace of a series reduced to one column a pixel: the lowest and highest
// measured value in each column, its first and last, whether the trace breaks
// before it and whether an overload fell in it. A million readings draw like the
// width of the plot.

#include "core/analysis/recording_series.h"

#include <cstdint>
#include <vector>

struct TraceColumn {
    int x = 0;
    double min = 0.0; // of the measured values; not set when `measured` is false
    double max = 0.0;
    double first = 0.0; // the first and last measured values, to join the columns
    double last = 0.0;
    bool measured = false;    // at least one value other than an overload
    bool breakBefore = false; // a gap between the previous column's readings and these
    bool overloadHigh = false;
    bool overloadLow = false;
};

// Columns for readings in [startMs, endMs] over `widthPx` pixels; columns without a
// reading are left out.
std::vector<TraceColumn> decimateMinMax(const Series& series, std::int64_t startMs,
                                        std::int64_t endMs, int widthPx);
