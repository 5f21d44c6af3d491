#pragma once

// The analysis plot: one series against real clock time, decimated to one column
// a device pixel, gaps shaded, overloads marked at the edge, with the A–B cursors.
// It paints what the core's geometry gives, through one paint routine for the
// screen, PNG and SVG alike; wheel, drag, box and keys change its view.

#include "core/analysis/plot_view.h"
#include "core/analysis/recording_series.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

class AnalysisPlot : public QWidget {
    Q_OBJECT

public:
    explicit AnalysisPlot(QWidget* parent = nullptr);

    // Shows the recording's series at `index`. The recording stays owned by the
    // window; the plot keeps the index, never a pointer into its series, which
    // move when a live recording meets a new quantity. Call seriesGrew after it grew.
    void setSeries(const RecordingSeries* recording, std::size_t index);
    void seriesGrew();
    // The series shown; none when the recording has no series at the index.
    const Series* series() const;

    PlotView view() const { return view_; }
    // Sets the view; `remember` keeps the old one for Backspace.
    void setView(const PlotView& view, bool remember = true);
    void fitAll();
    void zoomBack();

    std::optional<std::size_t> cursorA() const { return a_; }
    std::optional<std::size_t> cursorB() const { return b_; }
    void placeCursorAt(std::int64_t timeMs);

    // Paints the whole plot into `size` (logical pixels) at `pixelRatio`.
    void paint(QPainter& painter, QSize size, qreal pixelRatio) const;
    // The plotting area within a widget of `size`.
    static QRect plotArea(QSize size);

signals:
    void viewChanged(const PlotView& view);
    void cursorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveActiveCursor(std::ptrdiff_t readings);
    std::int64_t timeAtX(double x) const;

    const RecordingSeries* recording_ = nullptr;
    std::size_t index_ = 0;
    PlotView view_;
    std::vector<PlotView> history_;
    std::optional<std::size_t> a_;
    std::optional<std::size_t> b_;
    bool nextIsA_ = true;
    // Mouse: a press that has not moved yet, a pan, or a box being drawn.
    enum class Drag { None, Pending, Pan, Box } drag_ = Drag::None;
    QPoint pressAt_;
    QPoint dragAt_;
    PlotView pressView_;
};
