#include "core/reading_row.h"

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
    // "HH:MM:SS:mmm" by hand: this runs for every row of an export.
    const std::uint32_t ms = timeOfDayMs % MsPerDay;
    const std::uint32_t fields[] = {ms / 3600000u, ms / 60000u % 60u, ms / 1000u % 60u};
    char16_t text[12];
    char16_t* out = text;
    for (std::uint32_t f : fields) {
        *out++ = char16_t(u'0' + f / 10);
        *out++ = char16_t(u'0' + f % 10);
        *out++ = u':';
    }
    const std::uint32_t milli = ms % 1000u;
    *out++ = char16_t(u'0' + milli / 100);
    *out++ = char16_t(u'0' + milli / 10 % 10);
    *out++ = char16_t(u'0' + milli % 10);
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(std::size(text)));
}

QString modeLabel(ModeIndex mode)
{
    return ModeTable[mode < ModeCount ? mode : 0];
}

RowTexts rowTexts(std::uint64_t index, const ReadingRow& row)
{
    return {QString::number(index), valueText(row.value, row.decimals), modeLabel(row.mode),
            timeOfDayText(row.timeOfDayMs)};
}
