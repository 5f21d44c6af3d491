#include "core/analysis/value_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Prefix {
    int power;
    const char16_t* text;
};

constexpr std::array<Prefix, 8> Prefixes = {{{-12, u"p"},
                                             {-9, u"n"},
                                             {-6, u"\u00B5"},
                                             {-3, u"m"},
                                             {0, u""},
                                             {3, u"k"},
                                             {6, u"M"},
                                             {9, u"G"}}};

// Units that take a prefix; the meter's others (℃, DUTY, DIODE) are shown as they are.
bool takesPrefix(const QString& base)
{
    return base == QLatin1String("V") || base == QLatin1String("A") ||
           base == QStringLiteral("\u03A9") || base == QLatin1String("Hz") ||
           base == QLatin1String("F") || base == QLatin1String("W");
}

int prefixPower(QChar c)
{
    switch (c.unicode()) {
    case 'n':
        return -9;
    case 'u':
    case 0x00B5:
        return -6;
    case 'm':
        return -3;
    case 'k':
    case 'K':
        return 3;
    case 'M':
        return 6;
    case 'G':
        return 9;
    default:
        return 0;
    }
}

QString fixed(double value, int decimals)
{
    decimals = std::max(0, decimals);
    // A value that rounds to zero is shown as zero, not "-0.0".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

} // namespace

UnitScale splitUnit(const QString& unit)
{
    if (takesPrefix(unit))
        return {0, unit};
    if (unit.size() > 1) {
        const int power = prefixPower(unit.front());
        const QString base = unit.mid(1);
        if (power != 0 && takesPrefix(base))
            return {power, base};
    }
    return {0, unit};
}

double valueTickStep(double low, double high, double heightPx, double minSpacingPx)
{
    const double span = high - low;
    if (!(span > 0) || heightPx <= 0)
        return 1.0;
    const double wanted = span * minSpacingPx / heightPx;
    const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // A tolerance so that 0.1 * 2 is not taken for more than 0.2.
        if (m * decade >= wanted * (1 - 1e-9))
            return m * decade;
    }
    return 10.0 * decade;
}

QString siValueText(double value, double magnitude, int decimals, const QString& unit)
{
    const UnitScale scale = splitUnit(unit);
    if (!takesPrefix(scale.base)) {
        const QString number = fixed(value, decimals);
        return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
    }
    const double baseMagnitude = std::abs(magnitude) * std::pow(10.0, scale.power);
    Prefix chosen = Prefixes[4];
    if (baseMagnitude > 0) {
        const int power = int(std::floor(std::log10(baseMagnitude) / 3.0 + 1e-9)) * 3;
        for (const Prefix& p : Prefixes) {
            if (p.power <= power)
                chosen = p;
        }
        if (power < Prefixes.front().power)
            chosen = Prefixes.front();
    }
    const int shift = scale.power - chosen.power; // value in the chosen prefix
    const double shown = value * std::pow(10.0, shift);
    return fixed(shown, decimals - shift) + QLatin1Char(' ') + QString::fromUtf16(chosen.text) +
           scale.base;
}

std::vector<ValueTick> valueTicks(double low, double high, double heightPx, const QString& unit,
                                  double minSpacingPx)
{
    std::vector<ValueTick> ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    const double step = valueTickStep(low, high, heightPx, minSpacingPx);
    const double magnitude = std::max(std::abs(low), std::abs(high));
    // Below zero for steps of 10 and more: 500 mV shown in volts still wants one decimal.
    const int decimals = -int(std::floor(std::log10(step) + 1e-9));
    const double first = std::ceil(low / step - 1e-9);
    for (double k = first; k * step <= high + step * 1e-9; k += 1) {
        const double value = k * step;
        ticks.push_back({value, siValueText(value, magnitude, decimals, unit)});
    }
    return ticks;
}
