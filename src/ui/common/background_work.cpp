#include "ui/common/background_work.h"

#include <thread>

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent), mailbox_(new Mailbox(this)), outbox_(std::make_shared<Outbox>())
{
    outbox_->mailbox = mailbox_;
}

BackgroundWork::~BackgroundWork()
{
    // A worker still running finds nobody to tell; the mailbox goes with us.
    std::lock_guard lock(outbox_->mutex);
    outbox_->mailbox = nullptr;
}

void BackgroundWork::run(std::function<QString()> work, std::function<void(const QString&)> done)
{
    run([work = std::move(work)](const Say&) { return work(); }, {}, std::move(done));
}

void BackgroundWork::run(std::function<QString(const Say& say)> work,
                         std::function<void(const QString&)> progress,
                         std::function<void(const QString&)> done)
{
    ++running_;
    auto finish = [this, done = std::move(done)](const QString& answer) {
        // Said idle first: what waits on the work is gone before `done` tells.
        if (--running_ == 0)
            emit idle();
        if (done)
            done(answer);
    };
    std::thread([outbox = outbox_, work = std::move(work), progress = std::move(progress),
                 finish = std::move(finish)] {
        const Say say = [&outbox, &progress](const QString& text) {
            std::lock_guard lock(outbox->mutex);
            if (progress && outbox->mailbox)
                outbox->mailbox->post([progress, text] { progress(text); });
        };
        const QString answer = work(say);
        std::lock_guard lock(outbox->mutex);
        if (outbox->mailbox)
            outbox->mailbox->post([finish, answer] { finish(answer); });
    }).detach();
}
