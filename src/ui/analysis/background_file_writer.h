#pragma once

// Renders a file's bytes and writes them on a worker thread (BackgroundWork), so
// that the GUI thread never waits on the disk, nor on an earlier save, and says
// how it went on the GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class BackgroundWork;

// A file's bytes, or why there are none.
struct RenderedFile {
    QByteArray bytes;
    QString error; // empty when the bytes are the file
};

class BackgroundFileWriter : public QObject {
    Q_OBJECT

public:
    // Runs on the worker; what it captures must be copies.
    using Render = std::function<RenderedFile()>;

    explicit BackgroundFileWriter(QObject* parent = nullptr);

    void write(const QString& path, Render render);

signals:
    // An empty error for success; otherwise what failed, rendering or saving.
    void written(const QString& path, const QString& error);

private:
    BackgroundWork* work_;
};
