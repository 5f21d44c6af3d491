#pragma once

// Paints an analysis plot: axes with clock and value ticks, shaded gaps, the
// decimated trace as one path, overload marks at the edges and the cursors. A
// free function, so the widget, the PNG and the SVG export draw the same thing.

#include "core/analysis/plot_view.h"
#include "core/analysis/recording_series.h"

#include <QPalette>
#include <QRect>

#include <optional>

class QPainter;

struct PlotScene {
    const Series* series = nullptr;
    PlotView view;
    std::optional<std::size_t> a;
    std::optional<std::size_t> b;
};

// Margins around the plotting area, for the tick labels.
QRect plotAreaWithin(QRect bounds);

void paintPlot(QPainter& painter, QRect bounds, qreal pixelRatio, const PlotScene& scene,
               const QPalette& palette);
