#pragma once

// The journal of one recording, kept going: a new file at each Start and Reset,
// every row written to it before any view shows it, and when it cannot be
// written (a full disk) the recording goes on in memory while a new file is
// tried now and then on the disk thread. A file deleted or replaced under it is
// followed by a new one. Each of these is said once, through the signals.
//
// GUI thread only: what may wait on the disk (the syncs, the tries) is the
// Journal's disk thread's.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"
#include "link/journal.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// How often a journal that could not be written (a full disk) is tried again.
inline constexpr int JournalRetryMs = 5000;

class JournalKeeper : public QObject {
    Q_OBJECT

public:
    explicit JournalKeeper(QObject* parent = nullptr) : QObject(parent) {}
    ~JournalKeeper() override { journal_.close(); }

    // Where each begin() makes its file; empty: no journal.
    void setDirectory(const QString& directory) { directory_ = directory; }
    // How often a journal that could not be written is tried again.
    void setRetryInterval(int ms) { retryMs_ = ms; }
    // How long after a row the file is synced at the latest, and what runs on the
    // disk thread before each sync (tests).
    void setSync(std::chrono::milliseconds interval, std::function<void()> hook = {})
    {
        journal_.setSyncInterval(interval);
        journal_.setSyncHook(std::move(hook));
    }

    // A new recording, a new file (the one before is ended).
    void begin();
    // Puts the row in the file; on return it survives a killed process. Called
    // before the row is shown.
    void write(quint64 index, const MeterReading& reading, const LocalTime& takenAt);
    // Ends the file (its last sync runs on the disk thread) and any retry.
    void end();

    // The file being written, empty when none.
    QString path() const { return journal_.isOpen() ? journal_.path() : QString(); }

signals:
    void started(const QString& path);
    void failed(const QString& reason);
    // The journal goes on in a new file at `path`, and `why`.
    void continued(const QString& path, const QString& why);

private:
    void hold(const QString& reason);
    bool resume();

    QString directory_;
    Journal journal_;
    bool held_ = false; // wanted but not written: tried again now and then
    int retryMs_ = JournalRetryMs;
};
