/*
 * Starts the exports of the list and of the graph, each with a host that it gets from host() for
 * that one call. The exporter keeps references to the model and the graph and no rows of its own,
 * so an export begins from what they hold at that moment.
 */
#include "ui/window/records_exporter.h"

#include "ui/records/readings_model.h"
#include "ui/records/records_exports.h"
#include "workbook/workbook_export.h"

RecordsExporter::RecordsExporter(QWidget* window, StatusPanes& status, MeterSession& session,
                                 MessagePresenter& messages, const ReadingsModel& readings,
                                 const TrendGraph& graph)
    : window_(window), status_(status), session_(session), messages_(messages), readings_(readings),
      graph_(graph)
{
}

WindowExportHost RecordsExporter::host() const
{
    return WindowExportHost(window_, status_, session_, messages_, chooseFile_);
}

void RecordsExporter::saveText()
{
    WindowExportHost host = this->host();
    saveReadingsText(host, readings_);
}

void RecordsExporter::saveWorkbook()
{
    WindowExportHost host = this->host();
    // The callbacks below capture the model, not the exporter, and ask it anew at each call: a row
    // added between two calls already counts in the next one.
    const ReadingsModel& readings = readings_;
    exportWorkbook(host,
                   RowSource{[&readings] { return std::uint64_t(readings.rowCount()); },
                             [&readings](std::uint64_t row) { return readings.rowTexts(int(row)); },
                             [&readings](std::uint64_t row, RowColumn column) {
                                 return readings.cellText(int(row), column);
                             }});
}

void RecordsExporter::exportGraphBitmap()
{
    WindowExportHost host = this->host();
    exportGraph(host, graph_);
}
