/*
 * Draws one series into a rectangle through a given QPainter, keeping nothing between calls.
 * paintPlot fills the background, rejects scenes that cannot be scaled, and builds one Mapper that
 * the helpers share to turn times and values into coordinates. Gaps, axes, trace and cursors
 * follow in that order, each lying over the ones before. Sizes are logical pixels; only paintTrace
 * uses the pixel ratio, to choose how finely the readings are decimated.
 */
#include "ui/analysis/plot_painter.h"

#include "core/analysis/min_max_decimation.h"
#include "core/analysis/time_ticks.h"
#include "core/analysis/value_ticks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int LeftMargin = 78;
constexpr int RightMargin = 14;
constexpr int TopMargin = 10;
constexpr int BottomMargin = 40;
constexpr int OverloadMark = 6;
// Red reads as a warning on light and dark bases alike; no palette role means it.
constexpr QColor OverloadColour(0xd0, 0x30, 0x30);

// Linear mapping from view to area. With the area starting at 78 and 600 wide, and a view of 0 to
// 60000 ms, t = 15000 lands at 78 + 150 = 228. Both spans are divisors, so the view must have
// endMs above startMs and high above low, which paintPlot checks first.
struct Mapper {
    QRectF area;
    PlotView view;
    double x(std::int64_t t) const
    {
        return area.left() +
               double(t - view.startMs) * area.width() / double(view.endMs - view.startMs);
    }
    double y(double v) const
    {
        return area.bottom() - (v - view.low) * area.height() / (view.high - view.low);
    }
};

void paintGaps(QPainter& p, const Mapper& m, const Series& s, const QPalette& palette)
{
    // A break at index i is the gap between readings i - 1 and i. Both ends count, so a gap that
    // enters or leaves the view is shaded too. With readings at 0, 1, 2 and 60 s, a break at 3 and
    // a view of 10 to 50 s, begin and end are both 3, and the gap fills the whole area.
    const std::size_t begin = firstAtOrAfter(s, m.view.startMs);
    const std::size_t end = firstAtOrAfter(s, m.view.endMs + 1);
    QColor shade = palette.color(QPalette::Mid);
    shade.setAlpha(90);
    // The search needs breaksBefore in ascending order. Starting no lower than 1 keeps the look-up
    // of the reading before the break within the series.
    auto it = std::lower_bound(s.breaksBefore.begin(), s.breaksBefore.end(),
                               std::uint32_t(std::max<std::size_t>(begin, 1)));
    for (; it != s.breaksBefore.end() && *it <= end && *it < s.size(); ++it) {
        const double left = std::max(m.area.left(), m.x(s.timeMs[*it - 1]));
        const double right = std::min(m.area.right(), m.x(s.timeMs[*it]));
        // A gap narrower than a pixel still shows.
        p.fillRect(QRectF(left, m.area.top(), std::max(1.0, right - left), m.area.height()), shade);
    }
}

void paintAxes(QPainter& p, const Mapper& m, const Series& s, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    QColor grid = palette.color(QPalette::Mid);
    grid.setAlpha(120);
    const QFontMetrics fm(p.font());
    // One UTC offset labels the whole axis: that of the first reading in view, or of the last
    // reading when the view starts after it.
    const int offset = s.size() ? s.utcOffsetMin[firstAtOrAfter(s, m.view.startMs) < s.size()
                                                     ? firstAtOrAfter(s, m.view.startMs)
                                                     : s.size() - 1]
                                : 0;
    for (const TimeTick& tick :
         timeTicks(m.view.startMs, m.view.endMs, offset, m.area.width(), 90.0)) {
        const double x = m.x(tick.timeMs);
        p.setPen(QPen(grid, 0));
        p.drawLine(QPointF(x, m.area.top()), QPointF(x, m.area.bottom()));
        p.setPen(text);
        const double w = fm.horizontalAdvance(tick.label);
        p.drawText(QPointF(x - w / 2, m.area.bottom() + fm.ascent() + 4), tick.label);
        if (!tick.date.isEmpty()) {
            const double dw = fm.horizontalAdvance(tick.date);
            p.drawText(QPointF(x - dw / 2, m.area.bottom() + 2 * fm.ascent() + 8), tick.date);
        }
    }
    for (const ValueTick& tick : valueTicks(m.view.low, m.view.high, m.area.height(), s.unit)) {
        const double y = m.y(tick.value);
        p.setPen(QPen(grid, 0));
        p.drawLine(QPointF(m.area.left(), y), QPointF(m.area.right(), y));
        p.setPen(text);
        const double w = fm.horizontalAdvance(tick.label);
        p.drawText(QPointF(m.area.left() - w - 6, y + fm.ascent() / 2.0 - 1), tick.label);
    }
    p.setPen(QPen(text, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(m.area);
}

void paintTrace(QPainter& p, const Mapper& m, const Series& s, qreal pixelRatio,
                const QPalette& palette)
{
    // One column for each device pixel: an area 600 wide at ratio 1.5 gives 900 columns.
    const int columnsWide = std::max(1, int(std::lround(m.area.width() * pixelRatio)));
    const std::vector<TraceColumn> columns =
        decimateMinMax(s, m.view.startMs, m.view.endMs, columnsWide);
    QPainterPath path;
    bool joined = false;
    std::vector<QPointF> high;
    std::vector<QPointF> low;
    for (const TraceColumn& c : columns) {
        // Back to logical pixels at the column's centre; at ratio 2, column 0 lies 0.25 from the
        // left edge.
        const double x = m.area.left() + (c.x + 0.5) / pixelRatio;
        if (c.overloadHigh)
            high.emplace_back(x, m.area.top());
        if (c.overloadLow)
            low.emplace_back(x, m.area.bottom());
        if (!c.measured) {
            joined = false;
            continue;
        }
        if (joined && !c.breakBefore)
            path.lineTo(x, m.y(c.first));
        else
            path.moveTo(x, m.y(c.first));
        // The line runs through both extremes, so a spike inside one column stays visible, and it
        // leaves from the last value so that the join to the next column starts at the right
        // height.
        if (c.min != c.max) {
            path.lineTo(x, m.y(c.min));
            path.lineTo(x, m.y(c.max));
            path.lineTo(x, m.y(c.last));
        }
        // An overload in this column lifts the pen, so no line is drawn across it to the next one.
        joined = !(c.overloadHigh || c.overloadLow);
    }
    p.save();
    // When the view cuts off part of the value range, the path runs outside the area; the clip
    // keeps it out of the margins, and restore lifts it before the cursors.
    p.setClipRect(m.area);
    // Columns a device pixel apart need no antialiasing, which would cost the
    // most of the paint on a wide plot.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(palette.color(QPalette::Highlight), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Overloads: a small triangle on the edge the reading went past.
    p.setPen(Qt::NoPen);
    p.setBrush(OverloadColour);
    // The tip touches the edge and the base lies inside the area, so the clip does not cut the
    // mark off.
    for (const QPointF& at : high)
        p.drawPolygon(QPolygonF({at, at + QPointF(-OverloadMark / 2.0, OverloadMark),
                                 at + QPointF(OverloadMark / 2.0, OverloadMark)}));
    for (const QPointF& at : low)
        p.drawPolygon(QPolygonF({at, at + QPointF(-OverloadMark / 2.0, -OverloadMark),
                                 at + QPointF(OverloadMark / 2.0, -OverloadMark)}));
    p.restore();
}

// The cursor is a reading's index, not a time. One beyond the series or outside the view is left
// out rather than moved to the edge.
void paintCursor(QPainter& p, const Mapper& m, const Series& s, std::optional<std::size_t> at,
                 const QString& name, const QColor& colour)
{
    if (!at || *at >= s.size())
        return;
    const double x = m.x(s.timeMs[*at]);
    if (x < m.area.left() || x > m.area.right())
        return;
    p.setPen(QPen(colour, 1, Qt::DashLine));
    p.drawLine(QPointF(x, m.area.top()), QPointF(x, m.area.bottom()));
    p.drawText(QPointF(x + 3, m.area.top() + QFontMetrics(p.font()).ascent() + 2), name);
}

} // namespace

// Leaves the margins for the tick labels: bounds of 1000 by 400 give an area of 908 by 350.
QRect plotAreaWithin(QRect bounds)
{
    return bounds.adjusted(LeftMargin, TopMargin, -RightMargin, -BottomMargin);
}

void paintPlot(QPainter& p, QRect bounds, qreal pixelRatio, const PlotScene& scene,
               const QPalette& palette)
{
    p.fillRect(bounds, palette.color(QPalette::Base));
    const QRect area = plotAreaWithin(bounds);
    // Written as a negated comparison so that NaN limits are rejected too. The background is
    // already filled, so such a scene shows as a blank plot.
    if (!scene.series || scene.series->size() == 0 || area.width() < 2 || area.height() < 2 ||
        scene.view.endMs <= scene.view.startMs || !(scene.view.high > scene.view.low))
        return;
    const Mapper m{QRectF(area), scene.view};
    const Series& s = *scene.series;
    paintGaps(p, m, s, palette);
    paintAxes(p, m, s, palette);
    paintTrace(p, m, s, pixelRatio, palette);
    paintCursor(p, m, s, scene.a, QStringLiteral("A"), palette.color(QPalette::Link));
    paintCursor(p, m, s, scene.b, QStringLiteral("B"), palette.color(QPalette::LinkVisited));
}
