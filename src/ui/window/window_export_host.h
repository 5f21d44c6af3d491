#pragma once

// The window's side of an export: a save dialog, status pane 3, the session's
// paused flag and message boxes.

#include "core/export/export_host.h"

#include <functional>

#include <QString>

class MessagePresenter;
class MeterSession;
class StatusPanes;
class QWidget;

class WindowExportHost : public ExportHost {
public:
    // Asks for a file; tests put an answer in place of the dialog.
    using FileChooser = std::function<QString(const QString& filter, Overwrite overwrite)>;

    WindowExportHost(QWidget* window, StatusPanes& status, MeterSession& session,
                     MessagePresenter& messages, FileChooser chooseFile = {});

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override;
    void setStatusText(const QString& text) override;
    void setPaused(bool paused) override;
    void showMessage(const QString& text, const QString& caption, MessageKind kind) override;

private:
    QWidget* window_;
    StatusPanes& status_;
    MeterSession& session_;
    MessagePresenter& messages_;
    FileChooser chooseFile_;
};
