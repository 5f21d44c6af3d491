#pragma once

// The records views' two file exports, each from the view that holds its data:
// the list's rows as a text file, the graph's picture as a bitmap file. The FILE
// menu's commands (ui/window's ExportCommands) run them.

#include "core/export/export_host.h"

class ReadingsModel;
class TrendGraph;

// "SAVE TXT FILE" over the list's rows.
ExportOutcome saveReadingsText(ExportHost& host, const ReadingsModel& readings);

// "Export Graph": the graph drawn afresh, then saved.
ExportOutcome exportGraph(ExportHost& host, const TrendGraph& graph);
