#pragma once

// The FILE menu's three export commands: the list's rows as a text file or a
// workbook, the graph as a bitmap. Holds what they need (the window's side of an
// export, the list's rows, the graph), so nothing reaches into the window's panes
// for them; the views' exports (ui/records/view_exports.h) and the workbook
// export do the work.

#include "ui/window/window_export_host.h"

class MessagePresenter;
class MeterSession;
class ReadingsModel;
class StatusPanes;
class TrendGraph;
class QWidget;

class ExportCommands {
public:
    // All of these must outlive the commands; `window` parents the dialogs.
    ExportCommands(QWidget* window, StatusPanes& status, MeterSession& session,
                   MessagePresenter& messages, const ReadingsModel& readings,
                   const TrendGraph& graph);

    // Answers the save dialogs instead of the user (tests).
    void setFileChooser(WindowExportHost::FileChooser chooser)
    {
        host_.setFileChooser(std::move(chooser));
    }
    // Files being written now, on a worker.
    int writing() const { return host_.writing(); }

    void saveText();
    void saveWorkbook();
    void exportGraphBitmap();

private:
    // Outlives the writes it runs: their outcome is said through it.
    WindowExportHost host_;
    const ReadingsModel& readings_;
    const TrendGraph& graph_;
};
