#pragma once

// Reads a recording file on a worker thread, a chunk at a time, with progress and
// a prompt Cancel; the GUI thread only receives the finished recording, by value.
// The file is opened read-only and never written.

#include "core/analysis/recording_series.h"
#include "link/mailbox.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class RecordingLoader : public QObject {
    Q_OBJECT

public:
    explicit RecordingLoader(QObject* parent = nullptr);
    ~RecordingLoader() override;

    void start(const QString& path);
    // Stops between chunks; cancelled() follows.
    void cancel();

signals:
    void progress(int percent);
    void loaded(const RecordingSeries& recording);
    // The file cannot be read or is in no format the reader knows.
    void failed(const QString& reason);
    void cancelled();

private:
    void run(const QString& path);

    std::atomic<bool> cancel_{false};
    // Outlives the worker (joined first); drops what the worker posted once the
    // loader is gone.
    Mailbox mailbox_;
    std::thread worker_;
};
