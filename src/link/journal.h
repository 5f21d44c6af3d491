#pragma once

// The journal file of one recording: a header, then one line per recorded row,
// each put in with a single write(2), so that once written a killed process
// loses none of it. A row the disk took only in part is cut off again, so the
// file always ends with a whole row; should the system refuse the cut, that is
// said and the file is written no more. It is used on the journal's writing
// thread (JournalWriter), never on the GUI thread. Its sync thread
// (JournalWorker) syncs the rows within a while so that they survive a power
// cut, and begins a new file when one could not be written: the thread that
// writes rows never waits for either.

#include "core/record/local_time.h"
#include "link/journal_worker.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class Journal {
public:
    enum class Append {
        Written,
        Failed, // the reason says why; the file ends with the last whole row, or
                // else the reason says it does not and the file is closed
        Gone,   // the file was deleted or replaced: nothing was written to it
    };

    Journal() = default;
    ~Journal() { close(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The usual place: $XDG_DATA_HOME/orvex/recordings (~/.local/share/...).
    static QString defaultDirectory();

    // Creates a new file in `directory` (made if missing), named after `started`,
    // and writes the header. False, with the system's reason, when it cannot; a
    // file that could not take its header is not left behind.
    bool open(const QString& directory, const LocalTime& started, QString& error);
    // Appends one whole line, unless the file at path() is no longer the one
    // being written. It is in the file (the page cache) on return: a killed
    // process loses none of it.
    Append append(const QByteArray& line, QString& error);
    // Closes the file; its last sync runs on the disk thread.
    void close();

    // The journal could not be written: a new file is tried in `directory` every
    // `every` on the disk thread, until adoptReopened() takes one or close() or
    // open() comes.
    void retryOpen(const QString& directory, std::chrono::milliseconds every);
    // Writes on in the file a retry began, if one did.
    bool adoptReopened();

    // How long after a row its file is synced at the latest; before open().
    void setSyncInterval(std::chrono::milliseconds interval) { worker_.setSyncInterval(interval); }
    // Runs on the disk thread before each sync (tests).
    void setSyncHook(std::function<void()> hook) { worker_.setSyncHook(std::move(hook)); }

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

private:
    bool stillAtPath() const;
    bool writeRow(const QByteArray& line, QString& error);

    void adopt(const JournalFile& file);

    int fd_ = -1;
    off_t whole_ = 0; // the end of the last whole row
    QString path_;
    JournalWorker worker_;
};

// Creates a new journal file in `directory` (made if missing), named after
// `started`, with its header. fd -1, with the system's reason, when it cannot; a
// file that could not take its header is not left behind.
JournalFile createJournalFile(const QString& directory, const LocalTime& started, QString& error);
