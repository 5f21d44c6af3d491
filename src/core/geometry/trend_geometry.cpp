#include "core/geometry/trend_geometry.h"

#include "core/meter/decimal_text.h"
#include "core/meter/function_facts.h"

#include <algorithm>
#include <cmath>

const std::array<double, ScaleCount> ScaleTable = {
    0,                      // 0: not used
    4,    40,   400,  1000, // 1-4   DC volts
    400,                    // 5     DC millivolts
    4,    40,   400,  1000, // 6-9   AC volts
    400,                    // 10    AC millivolts
    10,                     // 11    DC amperes
    40,   400,              // 12-13 DC milliamperes
    400,  4000,             // 14-15 DC microamperes
    10,   400,  4000,       // 16-18 AC amperes
    40,   400,              // 19-20 AC milliamperes
    400,  4000,             // 21-22 AC microamperes
    400,                    // 23    ohms
    4,    40,   400,        // 24-26 kilo-ohms
    4,    40,               // 27-28 megohms
    6,    60,   600,        // 29-31 nanofarads
    6,    60,   600,        // 32-34 microfarads
    6,    60,   600,        // 35-37 hertz
    6,    60,   600,        // 38-40 kilohertz
    6,                      // 41    megahertz
    100,                    // 42    duty
    4,                      // 43    diode
    400,                    // 44    second ohm mode
    40,   400,  1000,       // 45-47 degrees Celsius
    40,   400,  1000,       // 48-50 degrees Fahrenheit
    6,    60,               // 51-52 millifarads
    40,   400,  4000,       // 53-55 watts
    100,                    // 56    4-20 mA loop percent
    1000,                   // 57    hFE
};

namespace {

// Far beyond any client area, yet safe to convert and to subtract.
constexpr double FarOffScreen = 1e9;

} // namespace

std::uint16_t chooseScale(double x, ModeIndex mode)
{
    const ScaleSpan span = functionFacts(mode).scales;
    if (span.first == 0)
        return 1; // the graph has no scale 0: a reading of no function goes on the first
    for (std::uint16_t i = span.first; i < span.last; ++i) {
        if (x <= ScaleTable[i])
            return i;
    }
    return span.last;
}

PlotGeometry plotGeometry(QSize client)
{
    PlotGeometry g;
    g.plotWidth = client.width();
    g.plotHeight = client.height() * 9 / 11;
    g.zeroLine = g.plotHeight / 2;
    return g;
}

int sampleColumns(int plotWidth)
{
    return std::max(0, plotWidth - AxisX);
}

int followNewest(int samples, int plotWidth)
{
    const int columns = sampleColumns(plotWidth);
    return samples > columns ? samples - columns : 0;
}

int scrollMaximum(int plotWidth)
{
    return std::max(0, int(SampleStore::capacity) - sampleColumns(plotWidth));
}

std::int64_t valueY(double value, double fullScale, int zeroLine)
{
    const double z = zeroLine;
    const double y = z - z * value / fullScale;
    if (std::isnan(y))
        return zeroLine;
    return static_cast<std::int64_t>(std::clamp(y, -FarOffScreen, FarOffScreen));
}

void appendJoin(std::vector<TraceRun>& trace, int x, std::int64_t y1, std::int64_t y0, QSize client)
{
    auto add = [&](int column, std::int64_t from, std::int64_t to) {
        if (column < 0 || column >= client.width())
            return;
        const std::int64_t top = std::max<std::int64_t>(std::min(from, to), 0);
        const std::int64_t bottom = std::min<std::int64_t>(std::max(from, to), client.height() - 1);
        if (top <= bottom)
            trace.push_back({column, int(top), int(bottom)});
    };
    const std::int64_t d = y0 - y1;
    const std::int64_t steps = d < 0 ? -d : d;
    if (steps == 0) {
        add(x, y1, y1);
        return;
    }
    // Step t of the line lies in column x while t is under half the way.
    const std::int64_t inFirst = (steps + 1) / 2;
    const std::int64_t sign = d < 0 ? -1 : 1;
    add(x, y1, y1 + sign * (inFirst - 1));
    if (steps > inFirst)
        add(x - 1, y1 + sign * inFirst, y1 + sign * (steps - 1));
}

QString timeLabelText(const LocalTime& t)
{
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

TrendPicture trendPicture(const SampleStore& store, const TrendView& view)
{
    TrendPicture p;
    p.client = view.client;
    p.geometry = plotGeometry(view.client);
    p.scaleIndex =
        chooseScale(std::max(std::fabs(view.maxValue), std::fabs(view.minValue)), view.mode);
    p.fullScale = ScaleTable[p.scaleIndex];
    const int width = p.geometry.plotWidth;
    const int height = p.geometry.plotHeight;
    const int z = p.geometry.zeroLine;
    const double s = p.fullScale;

    p.axis = QRect(AxisX, 0, 1, height);
    for (int c = 0; c < GridLineCount; ++c) {
        GridLine& g = p.grid[std::size_t(c)];
        const int y = z * c / 5;
        g.line = QRect(AxisX, y, std::max(0, width - AxisX), 1);
        g.label = fixedDecimalText((s / 5) * (5 - c), 1);
        // The top label sits against the top edge; the others are centred on their line.
        g.labelTopLeft = QPoint(ScaleLabelRight - ScaleLabelCharWidth * int(g.label.size()),
                                c == 0 ? -2 : y - 6);
    }

    const int count = store.count();
    const int position = std::max(0, view.scrollPosition);
    p.trace.reserve(std::size_t(2 * sampleColumns(width) + 2));
    int i = int(store.modeStart()) + position;
    for (int k = 0; i < count && k + AxisX <= width; ++i, ++k) {
        const int x = AxisX + k;
        const double v = store.values[std::size_t(i)];
        const std::int64_t y1 = v == OverloadValue           ? 0
                                : v == NegativeOverloadValue ? 2 * z
                                                             : valueY(v, s, z);
        // Slot 0 has no left neighbour, and an overload is not joined to anything.
        // The neighbour is mapped by the formula even when it was an overload.
        const std::int64_t y0 =
            (i == 0 || isOverload(v)) ? y1 : valueY(store.values[std::size_t(i - 1)], s, z);
        appendJoin(p.trace, x, y1, y0, view.client);
        if (k % TimeLabelEvery == 0)
            p.timeLabels.push_back(
                {QPoint(x, height + TimeLabelGap), timeLabelText(store.times[std::size_t(i)])});
    }
    return p;
}

QString pointerReadout(QPoint pointer, int scrollPosition, double fullScale, int zeroLine)
{
    const auto readout = [](int x, double y) {
        return QStringLiteral("X = %1, Y = %2").arg(x).arg(fixedDecimalText(y, 3));
    };
    if (pointer.x() <= AxisX)
        return readout(0, 0.0);
    // A view too low for a zero line has no vertical scale to read.
    const double v = zeroLine == 0 ? 0.0 : double(zeroLine - pointer.y()) * fullScale / zeroLine;
    return readout(scrollPosition + pointer.x() - AxisX, v);
}
