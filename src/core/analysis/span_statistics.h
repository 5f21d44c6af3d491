#pragma once

// Figures over the readings between two cursors: how many, the lowest, highest,
// mean, standard deviation (of the population) and the time integral in the unit
// times hours, taken as trapezoids between neighbouring readings that the trace
// joins (none across a gap or an overload). An autorange inside the span is no
// gap: the figures are in the series' base unit, and say the unit to write them
// in, the finest the span's readings were shown in.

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
    double integralHours = 0.0; // base unit·h
    // The finest unit a reading of the span was shown in ("mV" beside "V"), the
    // power of ten it is of the base unit, and the most decimals a reading needs
    // in it.
    QString unit;
    int power = 0;
    int decimals = 0;
};

// Over readings first..last, both included (in either order).
SpanStatistics spanStatistics(const Series& series, std::size_t first, std::size_t last);
