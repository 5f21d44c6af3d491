#include "core/analysis/recording_series.h"

#include <algorithm>
#include <utility>

bool Series::breaksBeforeIndex(std::size_t i) const
{
    return std::binary_search(breaksBefore.begin(), breaksBefore.end(), std::uint32_t(i));
}

std::size_t RecordingSeries::readingCount() const
{
    std::size_t count = 0;
    for (const Series& s : series)
        count += s.size();
    return count;
}

Series& RecordingSeries::seriesFor(const QString& function, const QString& unit)
{
    for (Series& s : series) {
        if (s.function == function && s.unit == unit)
            return s;
    }
    Series added;
    added.function = function;
    added.unit = unit;
    series.push_back(std::move(added));
    return series.back();
}

std::size_t firstAtOrAfter(const Series& series, std::int64_t timeMs)
{
    return std::size_t(std::lower_bound(series.timeMs.begin(), series.timeMs.end(), timeMs) -
                       series.timeMs.begin());
}

std::size_t nearestReading(const Series& series, std::int64_t timeMs)
{
    const std::size_t n = series.size();
    if (n == 0)
        return 0;
    const std::size_t after = firstAtOrAfter(series, timeMs);
    if (after == 0)
        return 0;
    if (after == n)
        return n - 1;
    return timeMs - series.timeMs[after - 1] <= series.timeMs[after] - timeMs ? after - 1 : after;
}
