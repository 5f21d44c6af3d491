#include "core/record/reading_row.h"

#include "core/meter/function_facts.h"

#include <iterator>

QString valueText(double value, int decimals)
{
    if (value == OverloadValue)
        return QStringLiteral("0L");
    if (value == NegativeOverloadValue)
        return QStringLiteral("-0L"); // what the meter shows, not a number it measured
    return formatValue(value, decimals);
}

QString timeOfDayText(std::uint32_t timeOfDayMs)
{
    // Digit by digit rather than through a format string: an export of a long
    // recording makes this text for every row, several times.
    const std::uint32_t ms = timeOfDayMs % MsPerDay;
    const std::uint32_t hour = ms / 3600000u;
    const std::uint32_t minute = ms / 60000u % 60u;
    const std::uint32_t second = ms / 1000u % 60u;
    const std::uint32_t milli = ms % 1000u;
    const char16_t text[] = {
        char16_t(u'0' + hour / 10),   char16_t(u'0' + hour % 10),       u':',
        char16_t(u'0' + minute / 10), char16_t(u'0' + minute % 10),     u':',
        char16_t(u'0' + second / 10), char16_t(u'0' + second % 10),     u':',
        char16_t(u'0' + milli / 100), char16_t(u'0' + milli / 10 % 10), char16_t(u'0' + milli % 10),
    };
    return QString(reinterpret_cast<const QChar*>(text), std::size(text));
}

QString modeLabel(ModeIndex mode)
{
    return functionFacts(mode).label;
}

QString rowText(std::uint64_t index, const ReadingRow& row, RowColumn column)
{
    switch (column) {
    case RowColumn::Index:
        return QString::number(index);
    case RowColumn::Value:
        return valueText(row.value, row.decimals);
    case RowColumn::Type:
        return modeLabel(row.mode);
    case RowColumn::Time:
        return timeOfDayText(row.timeOfDayMs);
    }
    return {};
}

RowTexts rowTexts(std::uint64_t index, const ReadingRow& row)
{
    return {QString::number(index), valueText(row.value, row.decimals), modeLabel(row.mode),
            timeOfDayText(row.timeOfDayMs)};
}
