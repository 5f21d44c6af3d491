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

    void setSeries(const Series* series);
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

    const Series* series_ = nullptr;
    PlotView whole_;
    PlotView view_;
};
