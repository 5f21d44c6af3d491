#include "core/meter/decimal_text.h"

#include <algorithm>
#include <charconv>

QString fixedDecimalText(double value, int decimals)
{
    // The largest double has 309 integer digits; with a sign, the point and the
    // places it fits.
    char text[400];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value,
                                            std::chars_format::fixed, std::clamp(decimals, 0, 17));
    if (error != std::errc())
        return {};
    return QString::fromLatin1(text, end - text);
}
