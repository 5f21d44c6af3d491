/*
 * Turns mouse, wheel and key input into changes of one visible window of time and values and of
 * two cursors that hold reading indexes. Most view changes pass through setView(), which can
 * remember the previous view for zoomBack(); dragging and going back write the view directly and
 * handle the history themselves. Changes are announced by signals and followed by update(), and
 * painting reads the current state afresh.
 */
#include "ui/analysis/analysis_plot.h"

#include "ui/analysis/plot_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double WheelZoom = 0.8; // a notch zooms in to this much
constexpr double KeyZoom = 0.8;
constexpr double KeyPan = 0.1;   // arrows move a tenth of the view
constexpr int DragThreshold = 4; // pixels a press moves before it drags
constexpr std::size_t HistoryDepth = 50;

} // namespace

AnalysisPlot::AnalysisPlot(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    setAccessibleName(tr("Plot"));
    setAccessibleDescription(
        tr("Wheel or + and - zoom time, Ctrl with them the values; arrows pan; Home fits all; "
           "Backspace goes back; Enter places the next cursor; [ and ] move it"));
}

// Keeps the pointer without owning it, so the recording must outlive its use here. Cursors and
// history belong to the old series and are dropped. With a null recording or an index out of range
// there is no series, and the old view stays.
void AnalysisPlot::setSeries(const RecordingSeries* recording, std::size_t index)
{
    recording_ = recording;
    index_ = index;
    // The local variable hides the method of the same name, hence this->.
    const Series* series = this->series();
    a_.reset();
    b_.reset();
    nextIsA_ = true;
    history_.clear();
    if (series)
        view_ = ::fitAll(*series);
    emit cursorsChanged();
    emit viewChanged(view_);
    update();
}

const Series* AnalysisPlot::series() const
{
    return recording_ && index_ < recording_->series.size() ? &recording_->series[index_] : nullptr;
}

// The view stays where it is, so new readings do not move what the user is looking at.
void AnalysisPlot::seriesGrew()
{
    update();
}

void AnalysisPlot::setView(const PlotView& view, bool remember)
{
    // An unchanged view adds no history entry, so going back does not seem to do nothing.
    if (view == view_)
        return;
    if (remember) {
        // The 51st entry pushes out the oldest.
        history_.push_back(view_);
        if (history_.size() > HistoryDepth)
            history_.erase(history_.begin());
    }
    view_ = view;
    emit viewChanged(view_);
    update();
}

void AnalysisPlot::fitAll()
{
    if (series())
        setView(::fitAll(*series()));
}

void AnalysisPlot::zoomBack()
{
    if (history_.empty())
        return;
    // Written directly, so that the view being left is not put back on the history.
    view_ = history_.back();
    history_.pop_back();
    emit viewChanged(view_);
    update();
}

// Cursors take turns: the first placement sets a_, the second b_, the third moves a_ again. An
// empty series has no nearest reading, so it is left alone.
void AnalysisPlot::placeCursorAt(std::int64_t timeMs)
{
    if (!series() || series()->size() == 0)
        return;
    (nextIsA_ ? a_ : b_) = nearestReading(*series(), timeMs);
    nextIsA_ = !nextIsA_;
    emit cursorsChanged();
    update();
}

void AnalysisPlot::moveActiveCursor(std::ptrdiff_t readings)
{
    // The active cursor is the one placed last.
    std::optional<std::size_t>& cursor = nextIsA_ ? b_ : a_;
    if (!series() || !cursor)
        return;
    // Signed arithmetic lets a step go below zero before it is clamped: from reading 3, a step of
    // -5 ends at 0, and with 10 readings, 8 plus 5 ends at 9.
    const std::ptrdiff_t moved = std::clamp<std::ptrdiff_t>(std::ptrdiff_t(*cursor) + readings, 0,
                                                            std::ptrdiff_t(series()->size()) - 1);
    cursor = std::size_t(moved);
    emit cursorsChanged();
    update();
}

QRect AnalysisPlot::plotArea(QSize size)
{
    return plotAreaWithin(QRect(QPoint(0, 0), size));
}

// Linear and not clamped, so an x outside the plot area gives a time outside the view. With the
// area starting at 50, 400 wide, and a view from 0 to 10000 ms, x = 150 gives 0.25 and so 2500 ms.
std::int64_t AnalysisPlot::timeAtX(double x) const
{
    const QRect area = plotArea(size());
    const double f = (x - area.left()) / std::max(1, area.width());
    return view_.startMs + std::llround(f * double(view_.endMs - view_.startMs));
}

// Draws at any size on any painter; the selection box and focus frame are added in paintEvent()
// and so stay out of it.
void AnalysisPlot::paint(QPainter& painter, QSize size, qreal pixelRatio) const
{
    paintPlot(painter, QRect(QPoint(0, 0), size), pixelRatio, PlotScene{series(), view_, a_, b_},
              palette());
}

void AnalysisPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, size(), devicePixelRatioF());
    if (drag_ == Drag::Box) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(50);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.setBrush(fill);
        painter.drawRect(QRect(pressAt_, dragAt_).normalized());
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void AnalysisPlot::wheelEvent(QWheelEvent* event)
{
    // Qt counts 120 units a notch. Two notches up give a factor of 0.64, one down gives 1.25, and
    // finer wheels give fractions.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const QRect area = plotArea(size());
    const double factor = std::pow(WheelZoom, notches);
    const QPointF at = event->position();
    // The pointer's place is passed as a fraction of the plot area. Values count from the bottom,
    // since y grows downwards on screen.
    if (event->modifiers() & Qt::ControlModifier)
        setView(zoomValues(view_, factor, (area.bottom() - at.y()) / std::max(1, area.height())));
    else
        setView(zoomTime(view_, factor, (at.x() - area.left()) / std::max(1, area.width())));
    event->accept();
}

void AnalysisPlot::mousePressEvent(QMouseEvent* event)
{
    // The view at the press is kept as the fixed base for a pan.
    pressAt_ = dragAt_ = event->position().toPoint();
    pressView_ = view_;
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier))
        drag_ = Drag::Box;
    else if (event->button() == Qt::LeftButton)
        drag_ = Drag::Pending;
}

void AnalysisPlot::mouseMoveEvent(QMouseEvent* event)
{
    dragAt_ = event->position().toPoint();
    if (drag_ == Drag::Pending && (dragAt_ - pressAt_).manhattanLength() >= DragThreshold) {
        drag_ = Drag::Pan;
        // Pushed once, before the pan changes the view, so one step back undoes the whole drag.
        history_.push_back(view_);
    }
    if (drag_ == Drag::Pan) {
        const QRect area = plotArea(size());
        const QPoint d = dragAt_ - pressAt_;
        // Computed from the view at the press and the total distance, so rounding does not build
        // up over many moves. Dragging 40 pixels right across a 400 pixel area passes -0.1, which
        // moves the view to earlier times, and the curve follows the pointer.
        view_ = pan(pressView_, -double(d.x()) / std::max(1, area.width()),
                    double(d.y()) / std::max(1, area.height()));
        emit viewChanged(view_);
    }
    update();
}

void AnalysisPlot::mouseReleaseEvent(QMouseEvent* event)
{
    const Drag was = drag_;
    drag_ = Drag::None;
    const QPoint at = event->position().toPoint();
    if (was == Drag::Pending) {
        placeCursorAt(timeAtX(at.x()));
    } else if (was == Drag::Box) {
        const QRect box = QRect(pressAt_, at).normalized();
        const QRect area = plotArea(size());
        // A box under 4 pixels in either direction is taken for a slip and changes nothing.
        if (box.width() >= DragThreshold && box.height() >= DragThreshold) {
            PlotView zoomed = view_;
            zoomed.startMs = timeAtX(box.left());
            // Keeps a narrow box from giving a span shorter than the minimum.
            zoomed.endMs = std::max(timeAtX(box.right()), zoomed.startMs + MinViewSpanMs);
            const double span = view_.high - view_.low;
            // With values from 0 to 10, an area 200 high and its bottom at 200, a box top at 50
            // gives 10 * 150 / 200 = 7.5.
            zoomed.high = view_.low + span * (area.bottom() - box.top()) / area.height();
            zoomed.low = view_.low + span * (area.bottom() - box.bottom()) / area.height();
            setView(zoomed);
        }
    }
    update();
}

void AnalysisPlot::keyPressEvent(QKeyEvent* event)
{
    const bool values = event->modifiers() & Qt::ControlModifier;
    // With Shift, a twentieth of the readings in view: 400 give a step of 20, while 15 divide to 0
    // and are raised to 1.
    const std::ptrdiff_t step =
        event->modifiers() & Qt::ShiftModifier && series()
            ? std::max<std::ptrdiff_t>(1, std::ptrdiff_t(firstAtOrAfter(*series(), view_.endMs) -
                                                         firstAtOrAfter(*series(), view_.startMs)) /
                                              20)
            : 1;
    switch (event->key()) {
    case Qt::Key_Home:
        fitAll();
        break;
    case Qt::Key_Backspace:
        zoomBack();
        break;
    // Equal shares the key with plus on many layouts, so zooming in works without Shift.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setView(values ? zoomValues(view_, KeyZoom, 0.5) : zoomTime(view_, KeyZoom, 0.5));
        break;
    case Qt::Key_Minus:
        // The reciprocal, 1.25, undoes one step of zooming in.
        setView(values ? zoomValues(view_, 1 / KeyZoom, 0.5) : zoomTime(view_, 1 / KeyZoom, 0.5));
        break;
    case Qt::Key_Left:
        setView(pan(view_, -KeyPan, 0));
        break;
    case Qt::Key_Right:
        setView(pan(view_, KeyPan, 0));
        break;
    case Qt::Key_Up:
        setView(pan(view_, 0, KeyPan));
        break;
    case Qt::Key_Down:
        setView(pan(view_, 0, -KeyPan));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        placeCursorAt((view_.startMs + view_.endMs) / 2);
        break;
    // Shift turns the bracket into a brace on common layouts, so both codes are needed for the
    // larger step.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        moveActiveCursor(-step);
        break;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        moveActiveCursor(step);
        break;
    default:
        // Keys not used here go to the base class, and the return skips accept() so that a parent
        // can still get them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
