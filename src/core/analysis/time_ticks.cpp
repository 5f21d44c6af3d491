#include "core/analysis/time_ticks.h"

#include <array>

namespace {

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

constexpr std::array<std::int64_t, 30> Steps = {
    1,           2,           5,           10,      20,         50,
    100,         200,         500,         Second,  2 * Second, 5 * Second,
    10 * Second, 15 * Second, 30 * Second, Minute,  2 * Minute, 5 * Minute,
    10 * Minute, 15 * Minute, 30 * Minute, Hour,    2 * Hour,   3 * Hour,
    6 * Hour,    12 * Hour,   Day,         2 * Day, 7 * Day,    28 * Day};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

QString twoDigits(std::int64_t n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Howard Hinnant's civil_from_days.
void civilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yearOfEra + era * 400 + (month <= 2));
}

QString dateOfLocalDay(std::int64_t localDay)
{
    int year, month, day;
    civilFromDays(localDay, year, month, day);
    return QString::number(year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           twoDigits(month) + QLatin1Char('-') + twoDigits(day);
}

QString clockOfLocalMs(std::int64_t localMs, std::int64_t step)
{
    const std::int64_t ms = localMs - floorDiv(localMs, Day) * Day;
    QString text = twoDigits(ms / Hour) + QLatin1Char(':') + twoDigits(ms / Minute % 60);
    if (step < Minute)
        text += QLatin1Char(':') + twoDigits(ms / Second % 60);
    if (step < Second)
        text += QLatin1Char('.') + QString::number(ms % Second).rightJustified(3, QLatin1Char('0'));
    return text;
}

} // namespace

std::int64_t timeTickStepMs(std::int64_t spanMs, double widthPx, double minSpacingPx)
{
    if (spanMs <= 0 || widthPx <= 0)
        return Steps.back();
    const double wanted = double(spanMs) * minSpacingPx / widthPx;
    for (const std::int64_t step : Steps) {
        if (double(step) >= wanted)
            return step;
    }
    // Beyond four weeks: whole multiples of four weeks.
    return (std::int64_t(wanted) / Steps.back() + 1) * Steps.back();
}

std::vector<TimeTick> timeTicks(std::int64_t startMs, std::int64_t endMs, int utcOffsetMin,
                                double widthPx, double minSpacingPx)
{
    std::vector<TimeTick> ticks;
    if (endMs <= startMs)
        return ticks;
    const std::int64_t step = timeTickStepMs(endMs - startMs, widthPx, minSpacingPx);
    const std::int64_t offset = std::int64_t(utcOffsetMin) * Minute;
    const std::int64_t localStart = startMs + offset;
    // Day steps count whole days from 1970 in local time; shorter ones divide a day.
    std::int64_t local = floorDiv(localStart + step - 1, step) * step;
    std::int64_t previousDay = INT64_MIN;
    for (; local <= endMs + offset; local += step) {
        TimeTick tick;
        tick.timeMs = local - offset;
        const std::int64_t localDay = floorDiv(local, Day);
        if (step >= Day) {
            tick.label = dateOfLocalDay(localDay);
        } else {
            tick.label = clockOfLocalMs(local, step);
            if (localDay != previousDay)
                tick.date = dateOfLocalDay(localDay);
        }
        previousDay = localDay;
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

QString localDateText(std::int64_t utcMs, int utcOffsetMin)
{
    return dateOfLocalDay(floorDiv(utcMs + std::int64_t(utcOffsetMin) * Minute, Day));
}

QString localClockText(std::int64_t utcMs, int utcOffsetMin)
{
    return clockOfLocalMs(utcMs + std::int64_t(utcOffsetMin) * Minute, 1);
}
