#include "ui/window/export_commands.h"

#include "ui/records/readings_model.h"
#include "ui/records/view_exports.h"
#include "workbook/workbook_export.h"

ExportCommands::ExportCommands(QWidget* window, StatusPanes& status, MeterSession& session,
                               MessagePresenter& messages, const ReadingsModel& readings,
                               const TrendGraph& graph)
    : host_(window, status, session, messages), readings_(readings), graph_(graph)
{
}

void ExportCommands::saveText()
{
    saveReadingsText(host_, readings_);
}

void ExportCommands::saveWorkbook()
{
    const ReadingsModel& readings = readings_;
    exportWorkbook(host_,
                   RowSource{[&readings] { return std::uint64_t(readings.rowCount()); },
                             [&readings](std::uint64_t row) { return readings.rowTexts(int(row)); },
                             [&readings](std::uint64_t row, RowColumn column) {
                                 return readings.cellText(int(row), column);
                             }});
}

void ExportCommands::exportGraphBitmap()
{
    exportGraph(host_, graph_);
}
