#include "core/analysis/span_export.h"

#include "core/analysis/record_line.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"

#include <cmath>
#include <utility>

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

LocalTime localTimeAt(std::int64_t utcMs, int utcOffsetMin)
{
    constexpr std::int64_t Day = 86400000;
    const std::int64_t local = utcMs + std::int64_t(utcOffsetMin) * 60000;
    const std::int64_t days = floorDiv(local, Day);
    const std::int64_t ms = local - days * Day;
    // Howard Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    LocalTime t;
    t.year = std::uint16_t(yoe + era * 400 + (month <= 2));
    t.month = std::uint16_t(month);
    t.day = std::uint16_t(doy - (153 * mp + 2) / 5 + 1);
    t.dayOfWeek = std::uint16_t(floorDiv(days + 4, 7) * -7 + days + 4); // 1970-01-01: Thursday
    t.hour = std::uint16_t(ms / 3600000);
    t.minute = std::uint16_t(ms / 60000 % 60);
    t.second = std::uint16_t(ms / 1000 % 60);
    t.milliseconds = std::uint16_t(ms % 1000);
    t.utcOffsetSeconds = utcOffsetMin * 60;
    return t;
}

QString seriesCsvLine(const Series& s, std::size_t i)
{
    // Each row as it was recorded: the value and its unit as the meter showed them.
    const double v = s.shownValue(i);
    const ShownUnit shown = s.shownUnit(i);
    const double meterValue = std::isinf(v) ? (v > 0 ? OverloadValue : NegativeOverloadValue) : v;
    const QString number = std::isinf(v) ? QString() : formatValue(v, s.decimals[i]);
    return isoDateTime(localTimeAt(s.timeMs[i], s.utcOffsetMin[i])) + QLatin1Char(',') +
           QString::number(s.index.empty() ? i : s.index[i]) + QLatin1Char(',') +
           csvField(valueText(meterValue, s.decimals[i])) + QLatin1Char(',') + number +
           QLatin1Char(',') + csvField(shown.function) + QLatin1Char(',') + csvField(shown.unit) +
           QLatin1Char('\n');
}

QString seriesCsv(const Series& series, std::size_t first, std::size_t last)
{
    QString text = recordHeader(RecordFormat::Csv);
    if (series.size() == 0)
        return text;
    if (first > last)
        std::swap(first, last);
    last = std::min(last, series.size() - 1);
    for (std::size_t i = first; i <= last; ++i)
        text += seriesCsvLine(series, i);
    return text;
}
