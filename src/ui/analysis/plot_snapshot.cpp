#include "ui/analysis/plot_snapshot.h"

#include "core/analysis/span_export.h"
#include "core/record/record_row.h"
#include "ui/analysis/analysis_plot.h"
#include "ui/analysis/plot_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace {

PlotScene sceneOf(const PlotSnapshot& snapshot)
{
    return PlotScene{snapshot.series.get(), snapshot.view, snapshot.a, snapshot.b};
}

void paintSnapshot(QPainter& painter, const PlotSnapshot& snapshot, qreal pixelRatio)
{
    paintPlot(painter, QRect(QPoint(0, 0), snapshot.size), pixelRatio, sceneOf(snapshot),
              snapshot.palette);
}

} // namespace

PlotSnapshot snapshotOf(const AnalysisPlot& plot, const QString& title)
{
    PlotSnapshot snapshot;
    if (const Series* series = plot.series())
        snapshot.series = std::make_shared<const Series>(*series);
    snapshot.view = plot.view();
    snapshot.a = plot.cursorA();
    snapshot.b = plot.cursorB();
    snapshot.palette = plot.palette();
    snapshot.size = plot.size();
    snapshot.title = title;
    return snapshot;
}

RenderedFile renderPng(const PlotSnapshot& snapshot, qreal pixelRatio)
{
    QImage image(snapshot.size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {{},
                QStringLiteral("a plot of %1×%2 pixels makes no picture")
                    .arg(snapshot.size.width())
                    .arg(snapshot.size.height())};
    image.setDevicePixelRatio(pixelRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSnapshot(painter, snapshot, pixelRatio);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {{}, QStringLiteral("the picture could not be encoded as PNG")};
    return {bytes, {}};
}

RenderedFile renderSvg(const PlotSnapshot& snapshot)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(snapshot.size);
    svg.setViewBox(QRect(QPoint(0, 0), snapshot.size));
    svg.setTitle(snapshot.title);
    {
        QPainter painter(&svg);
        if (!painter.isActive())
            return {{}, QStringLiteral("the picture could not be drawn as SVG")};
        paintSnapshot(painter, snapshot, 1.0);
    }
    return {bytes, {}};
}

RenderedFile renderSpanCsv(const PlotSnapshot& snapshot)
{
    const Series* s = snapshot.series.get();
    if (!s || s->size() == 0)
        return {recordHeader(RecordFormat::Csv).toUtf8(), {}};
    if (snapshot.a && snapshot.b)
        return {seriesCsv(*s, *snapshot.a, *snapshot.b).toUtf8(), {}};
    return {seriesCsv(*s, 0, s->size() - 1).toUtf8(), {}};
}
