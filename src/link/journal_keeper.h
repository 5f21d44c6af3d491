#pragma once

// The journal of one recording, kept going: a new file at each Start and Reset,
// every row in the file before any view shows it (the row is shown once the
// writing thread has written it, or dropped it as the journal cannot be
// written, and rows and what is said between them keep their order), and
// when it cannot be written (a full disk) the recording goes on in memory while
// a new file is tried now and then. A file deleted or replaced under it is
// followed by a new one. Each of these is said once, through the signals.
//
// GUI thread only, and it never waits on the disk: the files are made, written,
// checked and synced by the journal's threads (JournalWriter, JournalWorker),
// which say what happened through the mailbox.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"
#include "link/journal_writer.h"
#include "link/mailbox.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

// How often a journal that could not be written (a full disk) is tried again.
inline constexpr int JournalRetryMs = 5000;

class JournalKeeper : public QObject {
    Q_OBJECT

public:
    explicit JournalKeeper(QObject* parent = nullptr);
    // What was handed over still goes in the file (at the program's end).
    ~JournalKeeper() override = default;

    // Where each begin() makes its file; empty: no journal.
    void setDirectory(const QString& directory) { directory_ = directory; }
    // How often a journal that could not be written is tried again.
    void setRetryInterval(int ms) { retryMs_ = ms; }
    // How long after a row the file is synced at the latest, and what runs on the
    // sync thread before each sync (tests).
    void setSync(std::chrono::milliseconds interval, std::function<void()> hook = {})
    {
        writer_.setSync(interval, std::move(hook));
    }
    // What runs on the writing thread before each step it takes (tests).
    void setDiskHook(std::function<void()> hook) { writer_.setDiskHook(std::move(hook)); }

    // A new recording, a new file (the one before is ended). The file is made on
    // the writing thread: started() or failed() says how that went.
    void begin();
    // Hands the row to the writing thread, which puts it in the file after the
    // rows before it, and then runs `show` on this thread. Without a journal,
    // and with no row waiting, `show` runs at once.
    void write(quint64 index, const MeterReading& reading, const LocalTime& takenAt,
               std::function<void()> show = {});
    // Runs `then` on this thread once every row handed over before it is shown:
    // at once when none waits.
    void afterRows(std::function<void()> then);
    // Shows every row still waiting for the disk now, and runs what waits behind
    // them: a Stop or a Reset does not wait for a disk that holds the writer up.
    void showWaitingNow();
    // Ends the file (once the rows handed over are in it) and any retry.
    void end();
    // An event line at the end of the journal at `path` (this recording's or an
    // earlier one's), written after the rows handed over before it.
    void note(const QString& path, const QString& text) { writer_.note(path, text); }

    // The file being written as last said, empty when none.
    QString path() const { return path_; }
    // Everything handed over is done: written, or dropped as the journal could
    // not be written (tests).
    bool settled() { return writer_.idle(); }

signals:
    void started(const QString& path);
    void failed(const QString& reason);
    // The journal goes on in a new file at `path`, and `why`.
    void continued(const QString& path, const QString& why);

private:
    // A row to show once written, or what runs after the rows before it.
    struct Waiting {
        bool needsWrite = false;
        bool written = false;
        std::function<void()> run;
    };

    void said(const JournalEvent& event);
    void rowWritten();
    void runWhatIsDue();

    QString directory_;
    int retryMs_ = JournalRetryMs;
    bool writing_ = false;    // between begin() with a folder and end()
    std::uint64_t epoch_ = 0; // each begin() a new one: the tag of its file
    QString path_;
    std::deque<Waiting> waiting_;
    // Rows shown by showWaitingNow() whose writes are still to be heard of.
    std::size_t writesNoLongerAwaited_ = 0;
    // Declared before the writer: the writer's thread, which posts to it, ends first.
    Mailbox mailbox_;
    JournalWriter writer_;
};
