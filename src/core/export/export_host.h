#pragma once

// What an export needs from the window it runs in: a file to save to, the status
// pane for its progress, the recording held still while it copies, a way to tell
// the user about a failure, and a place to write the file away from the GUI
// thread. The window implements it with a save dialog, the status bar, the
// session's paused flag, message boxes and a worker thread; tests with a recorder.

#include <QString>

#include <functional>
#include <utility>

// Which icon a message box carries: a failure shows as an error, anything else
// as information.
enum class MessageKind { Information, Error };

// How an export ended; Saved only when the whole file is on disk. Pending: it is
// being written on a worker, and the host says how it ends.
enum class ExportOutcome { Cancelled, Saved, Failed, Pending };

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
    // Says a progress text in status pane 3 on behalf of work running in the
    // background: safe from the worker, and says nothing once the host is gone.
    using Progress = std::function<void(const QString& text)>;

    // Runs `work` (which may wait on the disk, and holds copies of all it reads)
    // and then `done` with its answer on the GUI thread. The window runs `work` on
    // a worker and outlives `done`; this one runs both at once.
    virtual void runInBackground(std::function<QString(const Progress& progress)> work,
                                 std::function<void(const QString& answer)> done)
    {
        const Progress progress = [this](const QString& text) { setStatusText(text); };
        done(work(progress));
    }
    // The same for work that says nothing on its way.
    void runInBackground(std::function<QString()> work,
                         std::function<void(const QString& answer)> done)
    {
        runInBackground([work = std::move(work)](const Progress&) { return work(); },
                        std::move(done));
    }
};
