/*
 * Reduces the readings in a time window to pixel columns in one forward pass. Each reading's time
 * is scaled to a pixel, and neighbours that share a pixel are folded into one column. The pass
 * depends on ascending times, and on sorted breaksBefore indexes, which a second iterator follows
 * in step.
 */
#include "core/analysis/min_max_decimation.h"

#include <algorithm>
#include <cmath>

std::vector<TraceColumn> decimateMinMax(const Series& series, std::int64_t startMs,
                                        std::int64_t endMs, int widthPx)
{
    std::vector<TraceColumn> columns;
    if (widthPx <= 0 || endMs <= startMs)
        return columns;
    const std::size_t begin = firstAtOrAfter(series, startMs);
    const std::size_t end = firstAtOrAfter(series, endMs + 1);
    if (begin >= end)
        return columns;
    columns.reserve(std::min<std::size_t>(end - begin, std::size_t(widthPx) + 1));
    const double pxPerMs = double(widthPx) / double(endMs - startMs);
    // A break at `begin` itself is skipped: no earlier reading is in the window to be parted from.
    auto nextBreak = std::upper_bound(series.breaksBefore.begin(), series.breaksBefore.end(),
                                      std::uint32_t(begin));
    TraceColumn* column = nullptr;
    bool pendingBreak = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (nextBreak != series.breaksBefore.end() && *nextBreak == i) {
            pendingBreak = true;
            ++nextBreak;
        }
        // With 100 px over 0 to 1000 ms, a reading at 1000 scales to 100 and is held in column 99.
        const int x = std::min(widthPx - 1, int(double(series.timeMs[i] - startMs) * pxPerMs));
        if (!column || column->x != x) {
            columns.push_back(TraceColumn{});
            column = &columns.back();
            column->x = x;
            column->breakBefore = pendingBreak;
            pendingBreak = false;
        } else if (pendingBreak) {
            // A gap inside one column: the band covers it, the next column starts anew.
            column->breakBefore = true;
            pendingBreak = false;
        }
        const double v = series.value[i];
        // Infinities set a flag and stay out of min and max, which would otherwise lose their
        // finite range.
        if (std::isinf(v)) {
            (v > 0 ? column->overloadHigh : column->overloadLow) = true;
            continue;
        }
        if (!column->measured) {
            column->measured = true;
            column->min = column->max = column->first = v;
        } else {
            column->min = std::min(column->min, v);
            column->max = std::max(column->max, v);
        }
        column->last = v;
    }
    return columns;
}
