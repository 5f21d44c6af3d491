/*
 * Derives new views from old ones by plain arithmetic, leaving the view passed in unchanged.
 * Fitting scans the readings inside the time window for their finite extremes, while zoom, pan and
 * endingAt work on the four edges alone. fitAll must set the times first, because fitValues reads
 * them to choose its readings.
 */
#include "core/analysis/plot_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Margin = 0.05; // of the value range, above and below

PlotView withValues(PlotView view, double low, double high)
{
    // For low = high = 5, half is 0.05, giving 4.95 to 5.05 before the margin; zero has no size to
    // scale by, so it gets ±1.
    if (!(high > low)) {
        // A flat trace: a range about it, so that it draws in the middle.
        const double half = low == 0.0 ? 1.0 : std::abs(low) * 0.01;
        low -= half;
        high += half;
    }
    const double margin = (high - low) * Margin;
    view.low = low - margin;
    view.high = high + margin;
    return view;
}

} // namespace

PlotView fitValues(const Series& series, const PlotView& view)
{
    const std::size_t begin = firstAtOrAfter(series, view.startMs);
    const std::size_t end = firstAtOrAfter(series, view.endMs + 1);
    double low = INFINITY;
    double high = -INFINITY;
    for (std::size_t i = begin; i < end; ++i) {
        const double v = series.value[i];
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // `low` is still infinite when no finite reading was found, for instance when all are
    // overloads.
    if (!std::isfinite(low))
        return view;
    return withValues(view, low, high);
}

PlotView fitAll(const Series& series)
{
    PlotView view;
    if (series.size() == 0)
        return view;
    view.startMs = series.timeMs.front();
    view.endMs = std::max(series.timeMs.back(), view.startMs + MinViewSpanMs);
    view = fitValues(series, view);
    return view;
}

// For 1000 to 2000 ms, factor 0.5 and anchor 0.25, the fixed instant is 1250 and the result 1125
// to 1625.
PlotView zoomTime(const PlotView& view, double factor, double anchor)
{
    const double span = double(view.endMs - view.startMs);
    const double newSpan = std::max(double(MinViewSpanMs), span * factor);
    const double at = double(view.startMs) + span * anchor;
    PlotView out = view;
    out.startMs = std::llround(at - newSpan * anchor);
    // Adding the rounded span to the rounded start keeps rounding of the start from changing the
    // width.
    out.endMs = out.startMs + std::llround(newSpan);
    return out;
}

PlotView zoomValues(const PlotView& view, double factor, double anchor)
{
    const double span = view.high - view.low;
    const double at = view.low + span * anchor;
    // The floor grows with the value, so the edges stay distinct doubles even when zooming far in
    // on a large reading.
    const double newSpan = std::max(span * factor, 1e-12 * std::max(1.0, std::abs(at)));
    PlotView out = view;
    out.low = at - newSpan * anchor;
    out.high = out.low + newSpan;
    return out;
}

PlotView pan(const PlotView& view, double dx, double dy)
{
    PlotView out = view;
    const std::int64_t shift = std::llround(double(view.endMs - view.startMs) * dx);
    out.startMs += shift;
    out.endMs += shift;
    const double lift = (view.high - view.low) * dy;
    out.low += lift;
    out.high += lift;
    return out;
}

PlotView endingAt(const PlotView& view, std::int64_t endMs)
{
    PlotView out = view;
    out.startMs = endMs - (view.endMs - view.startMs);
    out.endMs = endMs;
    return out;
}
