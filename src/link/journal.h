#pragma once

// The journal file of one recording: a header, then one line per recorded row,
// each put in with a single write(2) so that a killed process loses nothing it
// had recorded. A row the disk took only in part is cut off again, so the file
// always ends with a whole row. sync() makes the rows survive a power cut.

#include "core/local_time.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class Journal {
public:
    enum class Append {
        Written,
        Failed, // the reason says why; the file ends with the last whole row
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
    // being written.
    Append append(const QByteArray& line, QString& error);
    // Flushes what was written to the disk, if anything was since the last time.
    void sync();
    // Syncs and closes.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

private:
    bool stillAtPath() const;
    bool writeRow(const QByteArray& line, QString& error);

    int fd_ = -1;
    bool dirty_ = false;
    off_t whole_ = 0; // the end of the last whole row
    QString path_;
};
