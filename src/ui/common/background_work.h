#pragma once

// Work that may wait on the disk, run on a thread of its own so that the GUI
// thread never does, with its answer handed back to the GUI thread. No worker
// is ever joined: each holds copies of all it reads, and one still running when
// this object goes (its window closed) finishes on its own and tells nobody.

#include "link/mailbox.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class BackgroundWork : public QObject {
    Q_OBJECT

public:
    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;

    // Runs `work` on a new thread (what it captures must be copies), then `done`
    // with its answer on this object's thread, unless this object is gone by then.
    void run(std::function<QString()> work, std::function<void(const QString&)> done);
    // The same for work that says how far it got: each text `work` passes to its
    // argument reaches `progress` on this object's thread, in order and before
    // `done`, unless this object is gone by then.
    using Say = std::function<void(const QString& text)>;
    void run(std::function<QString(const Say& say)> work,
             std::function<void(const QString&)> progress,
             std::function<void(const QString&)> done);
    // Work begun whose `done` has not run yet.
    int running() const { return running_; }

signals:
    // running() came back to zero.
    void idle();

private:
    // Where a worker posts its answer: the mailbox while this object lives.
    struct Outbox {
        std::mutex mutex;
        Mailbox* mailbox = nullptr;
    };

    Mailbox* mailbox_;
    std::shared_ptr<Outbox> outbox_;
    int running_ = 0; // this object's thread only
};
