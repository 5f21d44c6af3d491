#include "ui/window/export_commands.h"

#include "ui/records/readings_model.h"
#include "ui/records/view_exports.h"
#include "workbook/workbook_export.h"

ExportCommands::ExportCommands(QWidget* window, StatusPanes& status, MeterSession& session,
                               MessagePresenter& messages, const ReadingsModel& readings,
                               const TrendGraph& graph)
    : window_(window), status_(status), session_(session), messages_(messages), readings_(readings),
      graph_(graph)
{
}

WindowExportHost ExportCommands::host() const
{
    return WindowExportHost(window_, status_, session_, messages_, chooseFile_);
}

void ExportCommands::saveText()
{
    WindowExportHost host = this->host();
    saveReadingsText(host, readings_);
}

void ExportCommands::saveWorkbook()
{
    WindowExportHost host = this->host();
    const ReadingsModel& readings = readings_;
    exportWorkbook(host,
                   RowSource{[&readings] { return std::uint64_t(readings.rowCount()); },
                             [&readings](std::uint64_t row) { return readings.rowTexts(int(row)); },
                             [&readings](std::uint64_t row, RowColumn column) {
                                 return readings.cellText(int(row), column);
                             }});
}

void ExportCommands::exportGraphBitmap()
{
    WindowExportHost host = this->host();
    exportGraph(host, graph_);
}
