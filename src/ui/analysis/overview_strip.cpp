/*
 * Paints a whole series in small with the visible span as a highlighted box, and turns clicks,
 * drags and arrow keys into requests for another view. The strip does not move the box itself: its
 * handlers emit viewRequested, and the box follows once setView brings the resulting view. whole_
 * is the fit of the full series and gives the scale for painting and clicks, while view_ is the
 * part shown.
 */
#include "ui/analysis/overview_strip.h"

#include "core/analysis/min_max_decimation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int Height = 48;
constexpr double KeyStep = 0.5; // of the visible span

} // namespace

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(Height);
    setAccessibleName(tr("Overview"));
    setAccessibleDescription(tr("The whole recording; click, drag or the arrows move the view"));
}

QSize OverviewStrip::sizeHint() const
{
    return {400, Height};
}

void OverviewStrip::setSeries(const RecordingSeries* recording, std::size_t index)
{
    recording_ = recording;
    index_ = index;
    const Series* series = this->series();
    whole_ = series ? fitAll(*series) : PlotView{};
    update();
}

const Series* OverviewStrip::series() const
{
    return recording_ && index_ < recording_->series.size() ? &recording_->series[index_] : nullptr;
}

void OverviewStrip::setView(const PlotView& view)
{
    view_ = view;
    if (series() && series()->size() && series()->timeMs.back() > whole_.endMs)
        whole_ = fitAll(*series()); // a live series grew
    update();
}

void OverviewStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (!series() || series()->size() == 0)
        return;
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double span = double(whole_.endMs - whole_.startMs);
    const auto xAt = [&](std::int64_t t) {
        return area.left() + double(t - whole_.startMs) * area.width() / span;
    };
    const auto yAt = [&](double v) {
        return area.bottom() - (v - whole_.low) * area.height() / (whole_.high - whole_.low);
    };
    QPainterPath path;
    for (const TraceColumn& c :
         decimateMinMax(*series(), whole_.startMs, whole_.endMs, int(area.width()))) {
        if (!c.measured)
            continue;
        path.moveTo(area.left() + c.x + 0.5, yAt(c.min));
        // The extra half pixel keeps a column whose min and max are equal from being a line of no
        // length.
        path.lineTo(area.left() + c.x + 0.5, yAt(c.max) - 0.5);
    }
    p.setPen(QPen(palette().color(QPalette::Text), 1));
    p.drawPath(path);
    QColor shown = palette().color(QPalette::Highlight);
    shown.setAlpha(70);
    const QRectF visible(QPointF(xAt(view_.startMs), area.top()),
                         QPointF(xAt(view_.endMs), area.bottom()));
    p.fillRect(visible, shown);
    p.setPen(QPen(palette().color(QPalette::Highlight), hasFocus() ? 2 : 1));
    p.drawRect(visible);
}

void OverviewStrip::centreAt(double x)
{
    // Below three pixels the divisor in the next step would be zero or negative.
    if (!series() || width() < 3)
        return;
    // The drawing area is inset by one pixel on each side, hence the 1 and the 2. In a strip 402
    // wide, x = 201 gives 200 / 400 = 0.5; for a run of 0 to 100000 ms that is 50000, and a view
    // 20000 wide is then asked to end at 60000, which centres it on the click.
    const double f = std::clamp((x - 1) / double(width() - 2), 0.0, 1.0);
    const std::int64_t at =
        whole_.startMs + std::llround(f * double(whole_.endMs - whole_.startMs));
    const std::int64_t half = (view_.endMs - view_.startMs) / 2;
    emit viewRequested(endingAt(view_, at + half));
}

void OverviewStrip::mousePressEvent(QMouseEvent* event)
{
    centreAt(event->position().x());
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        centreAt(event->position().x());
}

void OverviewStrip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        emit viewRequested(pan(view_, -KeyStep, 0));
    else if (event->key() == Qt::Key_Right)
        emit viewRequested(pan(view_, KeyStep, 0));
    else
        QWidget::keyPressEvent(event);
}
