#include "core/analysis/recording_series.h"

#include <QStringList>

#include <algorithm>
#include <utility>

bool Series::breaksBeforeIndex(std::size_t i) const
{
    return std::binary_search(breaksBefore.begin(), breaksBefore.end(), std::uint32_t(i));
}

ReadingKind readingKind(const QString& function, const QString& unit)
{
    ReadingKind kind;
    kind.shown = {function, unit, 0};
    kind.baseUnit = unit;
    const std::optional<ModeIndex> mode = modeForLabel(function);
    if (!mode || functionFacts(*mode).unit != unit)
        return kind;
    const FunctionFacts& facts = functionFacts(*mode);
    kind.quantity = facts.quantity;
    kind.shown.power = facts.power;
    if (kind.quantity != Quantity::None)
        kind.baseUnit = quantityFacts(kind.quantity).unit;
    return kind;
}

QString Series::label() const
{
    QStringList functions;
    for (const ShownUnit& s : shownUnits)
        functions << s.function;
    return functions.join(QStringLiteral(" / "));
}

ShownUnit Series::shownUnit(std::size_t i) const
{
    if (i < shownAs.size() && shownAs[i] < shownUnits.size())
        return shownUnits[shownAs[i]];
    return {QString(), unit, 0};
}

int Series::shownPower(std::size_t i) const
{
    if (i < shownAs.size() && shownAs[i] < shownUnits.size())
        return shownUnits[shownAs[i]].power;
    return 0;
}

double Series::shownValue(std::size_t i) const
{
    return valueInPower(value[i], shownPower(i));
}

std::uint8_t Series::shownIndex(const ShownUnit& shown)
{
    for (std::size_t k = 0; k < shownUnits.size(); ++k) {
        if (shownUnits[k] == shown)
            return std::uint8_t(k);
    }
    shownUnits.push_back(shown);
    return std::uint8_t(shownUnits.size() - 1);
}

void Series::append(std::int64_t time, std::int16_t offsetMin, double shownValue,
                    std::uint8_t shownDecimals, std::uint64_t rowIndex, std::uint8_t shownEntry)
{
    const int power = shownEntry < shownUnits.size() ? shownUnits[shownEntry].power : 0;
    timeMs.push_back(time);
    value.push_back(baseValue(shownValue, power));
    decimals.push_back(shownDecimals);
    shownAs.push_back(shownEntry);
    index.push_back(rowIndex);
    utcOffsetMin.push_back(offsetMin);
}

void Series::reserve(std::size_t readings)
{
    timeMs.reserve(readings);
    value.reserve(readings);
    decimals.reserve(readings);
    shownAs.reserve(readings);
    index.reserve(readings);
    utcOffsetMin.reserve(readings);
}

void Series::shrinkToFit()
{
    timeMs.shrink_to_fit();
    value.shrink_to_fit();
    decimals.shrink_to_fit();
    shownAs.shrink_to_fit();
    index.shrink_to_fit();
    utcOffsetMin.shrink_to_fit();
    breaksBefore.shrink_to_fit();
}

std::size_t RecordingSeries::readingCount() const
{
    std::size_t count = 0;
    for (const Series& s : series)
        count += s.size();
    return count;
}

std::size_t RecordingSeries::seriesFor(const ReadingKind& kind)
{
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        if (s.quantity != kind.quantity)
            continue;
        // Functions the table does not know share no series: each keeps its own unit.
        if (kind.quantity != Quantity::None ||
            (!s.shownUnits.empty() && s.shownUnits.front() == kind.shown))
            return i;
    }
    Series added;
    added.quantity = kind.quantity;
    added.unit = kind.baseUnit;
    added.shownUnits.push_back(kind.shown);
    series.push_back(std::move(added));
    return series.size() - 1;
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
