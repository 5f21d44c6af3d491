#include "core/reading_row.h"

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
    const std::uint32_t ms = timeOfDayMs % MsPerDay;
    return QString::asprintf("%02u:%02u:%02u:%03u", ms / 3600000u, ms / 60000u % 60u,
                             ms / 1000u % 60u, ms % 1000u);
}

QString modeLabel(ModeIndex mode)
{
    return ModeTable[mode < ModeCount ? mode : Mode::None];
}

RowTexts rowTexts(std::uint64_t index, const ReadingRow& row)
{
    return {QString::number(index), valueText(row.value, row.decimals), modeLabel(row.mode),
            timeOfDayText(row.timeOfDayMs)};
}
