#pragma once

// Where the recorder's lines go: a file or standard output. Each line leaves in
// one write(2), so a reader following the file (tail -f, a pipe) sees whole lines
// at once, and a killed process leaves no half line behind. A line the disk took
// only in part is cut off again: the file always ends with a whole line.
//
// The path is bytes, as the command line gave it: a Linux file name need not be
// UTF-8. An existing regular file is replaced only once the new one holds its
// first line, so an output that cannot be written at all leaves it as it was.
// Nothing here blocks: a FIFO with no reader is an error, not a wait.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class LineOutput {
public:
    enum class Status {
        Written,
        Closed, // the reader went away (a pipe closed): nothing more to do
        Failed, // error() says why
    };

    LineOutput() = default;
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // An empty path is standard output. A file is created or replaced, and
    // `firstLine` (the header; may be empty) is its first line. False, error()
    // saying why, when the output cannot be opened or take that line.
    bool open(const QByteArray& path, const QByteArray& firstLine);
    Status write(const QByteArray& line);
    // Flushes the file to the disk (not meaningful for a pipe or a terminal) and
    // closes it. False when the data may not have reached the disk.
    bool finish();

    QString name() const { return name_; }
    QString error() const { return error_; }

private:
    bool openReplacing(const QByteArray& path, const QByteArray& firstLine);
    bool openInPlace(const QByteArray& path, const QByteArray& firstLine);
    Status writeAll(const QByteArray& bytes);

    int fd_ = -1;
    bool ownFd_ = false;
    bool regular_ = false; // a regular file: a torn line can be cut off
    off_t whole_ = 0;      // the end of the last whole line in a regular file
    QString name_;
    QString error_;
};
