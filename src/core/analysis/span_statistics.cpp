#include "core/analysis/span_statistics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MsPerHour = 3600.0 * 1000.0;

} // namespace

SpanStatistics spanStatistics(const Series& series, std::size_t first, std::size_t last)
{
    SpanStatistics s;
    if (series.size() == 0)
        return s;
    if (first > last)
        std::swap(first, last);
    last = std::min(last, series.size() - 1);
    if (first > last)
        return s;
    s.count = last - first + 1;
    // Sums about a shift (the first value) keep the variance exact for a signal far
    // from zero with little swing.
    double shift = 0.0;
    bool shifted = false;
    double sum = 0.0;
    double sumSquares = 0.0;
    double integralMs = 0.0;
    auto nextBreak = std::upper_bound(series.breaksBefore.begin(), series.breaksBefore.end(),
                                      std::uint32_t(first));
    // The finest unit first, then the decimals each reading needs in it.
    std::size_t finest = first;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (series.shownPower(i) < series.shownPower(finest))
            finest = i;
    }
    s.unit = series.shownUnit(finest).unit;
    s.power = series.shownPower(finest);
    int decimals = 0;
    const double* values = series.value.data();
    const std::int64_t* times = series.timeMs.data();
    for (std::size_t i = first; i <= last; ++i) {
        decimals =
            std::max(decimals, decimalsInPower(series.decimals[i], series.shownPower(i), s.power));
        const double v = values[i];
        bool joined = i > first;
        if (nextBreak != series.breaksBefore.end() && *nextBreak == i) {
            joined = false;
            ++nextBreak;
        }
        if (!std::isfinite(v))
            continue;
        if (!shifted) {
            shift = v;
            shifted = true;
            s.min = s.max = v;
        }
        ++s.measured;
        const double d = v - shift;
        sum += d;
        sumSquares += d * d;
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        if (joined && std::isfinite(values[i - 1]))
            integralMs += 0.5 * (v + values[i - 1]) * double(times[i] - times[i - 1]);
    }
    s.decimals = decimals;
    s.integralHours = integralMs / MsPerHour;
    if (s.measured > 0) {
        const double n = double(s.measured);
        const double meanShifted = sum / n;
        s.mean = shift + meanShifted;
        s.sigma = std::sqrt(std::max(0.0, sumSquares / n - meanShifted * meanShifted));
    }
    return s;
}
