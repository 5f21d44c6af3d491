#include "ui/records/view_exports.h"

#include "core/export/graph_export.h"
#include "core/export/text_export.h"
#include "ui/records/bitmap_pixels.h"
#include "ui/records/readings_model.h"
#include "ui/records/trend_graph.h"

ExportOutcome saveReadingsText(ExportHost& host, const ReadingsModel& readings)
{
    return saveTextFile(host, readings.rowCount(),
                        [&readings](qsizetype row) { return readings.rowTexts(int(row)); });
}

ExportOutcome exportGraph(ExportHost& host, const TrendGraph& graph)
{
    const BitmapPixels pixels = bitmapPixels(graph.renderForExport());
    return exportGraphFile(host, pixels.rows());
}
