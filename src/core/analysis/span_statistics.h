#pragma once

// Figures over the readings between two cursors: how many, the lowest, highest,
// mean, standard deviation (of the population) and the time integral in the unit
// times hours, taken as trapezoids between neighbouring readings that the trace
// joins (none across a gap or an overload).

#include "core/analysis/recording_series.h"

#include <cstddef>
#include <cstdint>

struct SpanStatistics {
    std::size_t count = 0;    // readings in the span, overloads included
    std::size_t measured = 0; // those with a value
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double sigma = 0.0;
    double integralHours = 0.0; // unit·h
    int decimals = 0;           // the most the span's readings were shown with
};

// Over readings first..last, both included (in either order).
SpanStatistics spanStatistics(const Series& series, std::size_t first, std::size_t last);
