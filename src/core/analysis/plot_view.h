#pragma once

// What an analysis plot shows: a stretch of time and a range of values, and the
// moves the user makes on it (zoom about a point, pan, fit all), as arithmetic.

#include "core/analysis/recording_series.h"

#include <cstdint>

struct PlotView {
    std::int64_t startMs = 0; // UTC
    std::int64_t endMs = 1;
    double low = 0.0;
    double high = 1.0;

    friend bool operator==(const PlotView&, const PlotView&) = default;
};

// The narrowest stretch of time a view may show.
inline constexpr std::int64_t MinViewSpanMs = 10;

// The whole series: all its time, its measured values with a margin.
PlotView fitAll(const Series& series);
// The value range of the measured readings within the view's time, with a margin
// (the view's own range when there are none).
PlotView fitValues(const Series& series, const PlotView& view);

// Zooms time by `factor` (below 1 zooms in) keeping the instant at `anchor` (0 the
// left edge, 1 the right) where it is.
PlotView zoomTime(const PlotView& view, double factor, double anchor);
// Zooms values likewise; `anchor` 0 is the bottom, 1 the top.
PlotView zoomValues(const PlotView& view, double factor, double anchor);
// Moves by a fraction of the view: time to the right for `dx` > 0, values up for `dy` > 0.
PlotView pan(const PlotView& view, double dx, double dy);
// The view whose right edge is at `endMs`, keeping its span.
PlotView endingAt(const PlotView& view, std::int64_t endMs);
