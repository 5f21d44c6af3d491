#pragma once

// A still copy of what the analysis plot shows, taken on the GUI thread when an
// export is asked for, and the exports rendered from it on a worker: PNG, SVG
// and the A–B span as csv. Nothing in it is shared with the window but the
// series, which it holds a copy of, read only.

#include "core/analysis/plot_view.h"
#include "core/analysis/recording_series.h"
#include "ui/analysis/background_file_writer.h"

#include <QPalette>
#include <QSize>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

class AnalysisPlot;

struct PlotSnapshot {
    std::shared_ptr<const Series> series; // none: an empty plot
    PlotView view;
    std::optional<std::size_t> a;
    std::optional<std::size_t> b;
    QPalette palette;
    QSize size;
    QString title;
};

// On the GUI thread.
PlotSnapshot snapshotOf(const AnalysisPlot& plot, const QString& title);

// On any thread. A picture that cannot be encoded says why.
RenderedFile renderPng(const PlotSnapshot& snapshot, qreal pixelRatio);
RenderedFile renderSvg(const PlotSnapshot& snapshot);
// The A–B span (all of the series without both cursors) in the record schema.
RenderedFile renderSpanCsv(const PlotSnapshot& snapshot);
