#pragma once

// What an export needs from the window it runs in: a file to save to, the status
// pane for its progress, the recording held still while it copies, and a way to
// tell the user about a failure. The window implements it with a save dialog, the
// status bar, the session's paused flag and message boxes; tests with a recorder.

#include <QString>

// Which icon a message box carries: a failure shows as an error, anything else
// as information.
enum class MessageKind { Information, Error };

// How an export ended; Saved only when the whole file is on disk.
enum class ExportOutcome { Cancelled, Saved, Failed };

class ExportHost {
public:
    enum class Overwrite { Ask, DontAsk };

    virtual ~ExportHost() = default;

    // A save-file dialog with one filter entry such as "TXT(*.txt)"; an empty
    // path when the user cancels.
    virtual QString chooseSaveFile(const QString& filter, Overwrite overwrite) = 0;
    // Status pane 3.
    virtual void setStatusText(const QString& text) = 0;
    // Holds the reader and the sampling clock idle while set.
    virtual void setPaused(bool paused) = 0;
    // A message box with an OK button and the icon of its kind.
    virtual void showMessage(const QString& text, const QString& caption, MessageKind kind) = 0;
};
