#pragma once

// Where the recorder's lines go: a file or standard output. Each line leaves in
// one write(2), so a reader following the file (tail -f, a pipe) sees whole lines
// at once, and a killed process leaves no half line behind.

#include <QByteArray>
#include <QString>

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

    // An empty path is standard output. A file is created or replaced.
    bool open(const QString& path);
    Status write(const QString& line);
    // Flushes the file to the disk (not meaningful for a pipe or a terminal) and
    // closes it. False when the data may not have reached the disk.
    bool finish();

    QString name() const { return name_; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    bool ownFd_ = false;
    QString name_;
    QString error_;
};
