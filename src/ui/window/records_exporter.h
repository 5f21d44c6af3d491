#pragma once

// The FILE menu's three exports: the list's rows as a text file or a workbook,
// the graph as a bitmap. Holds what they need, so nothing reaches into the
// window's panes for them.

#include "ui/window/window_export_host.h"

class MessagePresenter;
class MeterSession;
class ReadingsModel;
class StatusPanes;
class TrendGraph;
class QWidget;

class RecordsExporter {
public:
    // All of these must outlive the exporter; `window` parents the dialogs.
    RecordsExporter(QWidget* window, StatusPanes& status, MeterSession& session,
                    MessagePresenter& messages, const ReadingsModel& readings,
                    const TrendGraph& graph);

    // Answers the save dialogs instead of the user (tests).
    void setFileChooser(WindowExportHost::FileChooser chooser) { chooseFile_ = std::move(chooser); }

    void saveText();
    void saveWorkbook();
    void exportGraphBitmap();

private:
    WindowExportHost host() const;

    QWidget* window_;
    StatusPanes& status_;
    MeterSession& session_;
    MessagePresenter& messages_;
    const ReadingsModel& readings_;
    const TrendGraph& graph_;
    WindowExportHost::FileChooser chooseFile_;
};
