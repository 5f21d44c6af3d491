/*
 * Turns cursor positions on a recorded series into lines of text. cursorReadout() drives the rest:
 * it writes a line for each cursor that points at a reading and, when both do, adds the difference
 * and the statistics of the span. cursorLine() and deltaLine() do not check their indices, so the
 * range tests in cursorReadout() must come first.
 */
#include "core/analysis/cursor_readout.h"

#include "core/analysis/time_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int IntegralDigits = 4;

QString withUnit(const QString& number, const QString& unit)
{
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

QString fixed(double value, int decimals)
{
    // Anything under half of the last shown place prints as zero, with a minus sign if negative.
    // At 3 decimals the limit is 0.0005, so -0.0004 becomes a plain 0.000.
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.000"
    return QString::number(value, 'f', decimals);
}

} // namespace

// Units above the largest non-zero one are left out, but zeros below it stay: 3600000 ms gives "1
// h 0 min 0.000 s", and 90061001 ms gives "1 d 1 h 1 min 1.001 s".
QString durationText(std::int64_t ms)
{
    QString text = ms < 0 ? QStringLiteral("-") : QString();
    std::int64_t rest = std::llabs(ms);
    const std::int64_t days = rest / 86400000;
    const std::int64_t hours = rest / 3600000 % 24;
    const std::int64_t minutes = rest / 60000 % 60;
    rest %= 60000;
    if (days > 0)
        text += QString::number(days) + QStringLiteral(" d ");
    if (days > 0 || hours > 0)
        text += QString::number(hours) + QStringLiteral(" h ");
    if (days > 0 || hours > 0 || minutes > 0)
        text += QString::number(minutes) + QStringLiteral(" min ");
    // Without the padding to three digits, 5 ms would read as 0.5 s.
    return text + QString::number(rest / 1000) + QLatin1Char('.') +
           QString::number(rest % 1000).rightJustified(3, QLatin1Char('0')) + QStringLiteral(" s");
}

QString valueWithUnit(double value, int decimals, const QString& unit)
{
    // Infinity marks an overload and is caught here, as fixed() would print it as "inf".
    if (std::isinf(value))
        return withUnit(value > 0 ? QStringLiteral("0L") : QStringLiteral("-0L"), unit);
    return withUnit(fixed(value, decimals), unit);
}

QString integralText(double unitHours, const QString& unit)
{
    int decimals = IntegralDigits;
    // Zero has no logarithm, so it keeps the default of 4 decimals.
    if (unitHours != 0.0) {
        const int magnitude = int(std::floor(std::log10(std::abs(unitHours))));
        // Keeps four significant digits: 12.34 has magnitude 1 and gets 2 decimals, 0.005 has
        // magnitude -3 and gets 6. The count is held at 0 from 10000 up, where it would turn
        // negative, and at 9 below 1e-6.
        decimals = std::clamp(IntegralDigits - 1 - magnitude, 0, 9);
    }
    const QString hours = unit.isEmpty() ? QStringLiteral("h") : unit + QStringLiteral("\u00B7h");
    return fixed(unitHours, decimals) + QLatin1Char(' ') + hours;
}

QString cursorLine(QChar name, const Series& series, std::size_t index)
{
    // As the meter showed it, in its own unit: an autorange shows where it happened.
    return QString(name) + QLatin1Char(' ') +
           localClockText(series.timeMs[index], series.utcOffsetMin[index]) + QLatin1Char(' ') +
           valueWithUnit(series.shownValue(index), series.decimals[index],
                         series.shownUnit(index).unit);
}

QString deltaLine(const Series& series, std::size_t a, std::size_t b)
{
    const double va = series.value[a];
    const double vb = series.value[b];
    // In the finer of the two readings' units (mV beside V), as precise as they were.
    const std::size_t finer = series.shownPower(b) < series.shownPower(a) ? b : a;
    const int power = series.shownPower(finer);
    const QString unit = series.shownUnit(finer).unit;
    const QString name = QStringLiteral("\u0394") + unit;
    QString delta;
    // Subtracting would give infinity or, for two overloads of the same sign, not a number, so a
    // word replaces the figure.
    if (std::isinf(va) || std::isinf(vb)) {
        delta = QStringLiteral("overload");
    } else {
        const int decimals =
            std::max(decimalsInPower(series.decimals[a], series.shownPower(a), power),
                     decimalsInPower(series.decimals[b], series.shownPower(b), power));
        delta = withUnit(fixed(valueInPower(vb - va, power), decimals), unit);
    }
    return QStringLiteral("\u0394t ") + durationText(series.timeMs[b] - series.timeMs[a]) +
           QStringLiteral("  ") + name + QLatin1Char(' ') + delta;
}

QString spanLine(const SpanStatistics& s, const QString& unit)
{
    QString line = QStringLiteral("span %1 %2")
                       .arg(s.count)
                       .arg(s.count == 1 ? QStringLiteral("reading") : QStringLiteral("readings"));
    if (s.measured == 0)
        return line + QStringLiteral("  no measured value");
    const auto shown = [&](double value) { return valueInPower(value, s.power); };
    // Names go through Latin-1, which has no sigma or integral sign, so those two figures are put
    // together separately below.
    const auto figure = [&](const char* name, double value) {
        return QStringLiteral("  ") + QLatin1String(name) + QLatin1Char(' ') +
               valueWithUnit(shown(value), s.decimals, unit);
    };
    return line + figure("min", s.min) + figure("max", s.max) + figure("mean", s.mean) +
           QStringLiteral("  \u03C3 ") + valueWithUnit(shown(s.sigma), s.decimals, unit) +
           QStringLiteral("  \u222B ") + integralText(shown(s.integralHours), unit);
}

QStringList cursorReadout(const Series& series, std::optional<std::size_t> a,
                          std::optional<std::size_t> b)
{
    QStringList lines;
    if (a && *a < series.size())
        lines << cursorLine(QLatin1Char('A'), series, *a);
    if (b && *b < series.size())
        lines << cursorLine(QLatin1Char('B'), series, *b);
    // Two lines mean that both cursors are set and in range, so both may be dereferenced here.
    if (lines.size() == 2) {
        lines << deltaLine(series, *a, *b);
        const SpanStatistics span = spanStatistics(series, *a, *b);
        lines << spanLine(span, span.unit);
    }
    return lines;
}
