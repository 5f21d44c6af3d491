#pragma once

// Writes a file's bytes on a worker thread, so that the GUI thread never waits on
// the disk, and says how it went on the GUI thread. One write at a time.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "link/mailbox.h"

#include <thread>

class BackgroundFileWriter : public QObject {
    Q_OBJECT

public:
    explicit BackgroundFileWriter(QObject* parent = nullptr);
    ~BackgroundFileWriter() override;

    void write(const QString& path, const QByteArray& bytes);

signals:
    // An empty error for success.
    void written(const QString& path, const QString& error);

private:
    Mailbox mailbox_; // outlives the worker, which is joined first
    std::thread worker_;
};
