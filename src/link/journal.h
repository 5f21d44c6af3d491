#pragma once

// The journal file of one recording: a header, then one line per recorded row,
// each put in with a single write(2) so that a killed process loses nothing it
// had recorded. sync() makes the rows survive a power cut.

#include "core/local_time.h"

#include <QByteArray>
#include <QString>

class Journal {
public:
    Journal() = default;
    ~Journal() { close(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The usual place: $XDG_DATA_HOME/orvex/recordings (~/.local/share/...).
    static QString defaultDirectory();

    // Creates a new file in `directory` (made if missing), named after `started`,
    // and writes the header. False, with the system's reason, when it cannot.
    bool open(const QString& directory, const LocalTime& started, QString& error);
    // Appends one whole line. False, with the reason, when it could not be written.
    bool append(const QByteArray& line, QString& error);
    // Flushes what was written to the disk, if anything was since the last time.
    void sync();
    // Syncs and closes.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

private:
    int fd_ = -1;
    bool dirty_ = false;
    QString path_;
};
