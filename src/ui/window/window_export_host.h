#pragma once

// The window's side of an export: a save dialog, status pane 3, the session's
// paused flag, message boxes, and a worker thread that writes the file while the
// window goes on (with a progress dialog when that takes a while).

#include "core/export/export_host.h"

#include <functional>

#include <QPointer>
#include <QString>

class BackgroundWork;
class MessagePresenter;
class MeterSession;
class QProgressDialog;
class StatusPanes;
class QWidget;

// How long a file may take to be written before a progress dialog shows.
inline constexpr int ExportProgressDelayMs = 500;

class WindowExportHost : public ExportHost {
public:
    // Asks for a file; tests put an answer in place of the dialog.
    using FileChooser = std::function<QString(const QString& filter, Overwrite overwrite)>;

    WindowExportHost(QWidget* window, StatusPanes& status, MeterSession& session,
                     MessagePresenter& messages);
    ~WindowExportHost() override;
    WindowExportHost(const WindowExportHost&) = delete;
    WindowExportHost& operator=(const WindowExportHost&) = delete;

    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Files being written now.
    int writing() const;

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override;
    void setStatusText(const QString& text) override;
    void setPaused(bool paused) override;
    void showMessage(const QString& text, const QString& caption, MessageKind kind) override;
    using ExportHost::runInBackground;
    void runInBackground(std::function<QString(const Progress& progress)> work,
                         std::function<void(const QString& answer)> done) override;

private:
    QWidget* window_;
    StatusPanes& status_;
    MeterSession& session_;
    MessagePresenter& messages_;
    FileChooser chooseFile_;
    BackgroundWork* work_;               // the window's child
    QPointer<QProgressDialog> progress_; // shown while a long write goes on
    QString said_;                       // what this export said in the status bar
};
