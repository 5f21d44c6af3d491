#pragma once

// A strip under the plot with the whole series and the part the plot shows; a
// click or a drag moves that part, and the arrows do from the keyboard.

#include "core/analysis/plot_view.h"
#include "core/analysis/recording_series.h"

#include <QWidget>

class OverviewStrip : public QWidget {
    Q_OBJECT

public:
    explicit OverviewStrip(QWidget* parent = nullptr);

    // As AnalysisPlot::setSeries: the index into the window's recording is kept.
    void setSeries(const RecordingSeries* recording, std::size_t index);
    const Series* series() const;
    void setView(const PlotView& view);
    QSize sizeHint() const override;

signals:
    // The visible part moved here, its span kept.
    void viewRequested(const PlotView& view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreAt(double x);

    const RecordingSeries* recording_ = nullptr;
    std::size_t index_ = 0;
    PlotView whole_;
    PlotView view_;
};
