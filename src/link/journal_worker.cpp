/*
 * Syncs, closes and retries journal files on one background thread. Callers change the state under
 * mutex_ and wake run(), which takes what is due into locals, lets go of the lock for the slow
 * calls, then locks again to store a newly begun file. A followed descriptor moves from followed_
 * to finishing_ and is closed by run(). A file begun by a retry waits in reopened_ until
 * takeReopened() hands it on, or a cancel, a newer retry or the destructor drops it.
 */
#include "link/journal_worker.h"

#include "core/record/local_time.h"
#include "link/journal.h"

#include <QFile>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

JournalWorker::~JournalWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        retryDirectory_.reset();
        ++retryRequest_;
        dropReopenedLocked();
    }
    wake_.notify_all();
    // Joined with the lock released, since run() needs mutex_ to put away what it still holds
    // before it returns.
    if (thread_.joinable())
        thread_.join();
}

void JournalWorker::startLocked()
{
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "journal sync");
        run();
    });
}

void JournalWorker::follow(int fd)
{
    // A duplicate has its own lifetime: the caller may close fd while a sync here still uses the
    // same open file.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    {
        std::lock_guard lock(mutex_);
        if (followed_ >= 0)
            finishing_.push_back({followed_, dirty_});
        followed_ = own;
        dirty_ = false;
        startLocked();
    }
    wake_.notify_all();
}

void JournalWorker::rowsWritten()
{
    std::lock_guard lock(mutex_);
    // The first row after a sync sets the deadline and later rows leave it alone: with 10 s and
    // rows at 0 s and 4 s, the sync is due at 10 s, not 14 s.
    if (followed_ < 0 || dirty_)
        return;
    dirty_ = true;
    syncDue_ = Clock::now() + syncInterval_;
    // The worker is asleep without a deadline: it learns the new one.
    wake_.notify_all();
}

void JournalWorker::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (followed_ < 0)
            return;
        finishing_.push_back({followed_, dirty_});
        followed_ = -1;
        dirty_ = false;
    }
    wake_.notify_all();
}

void JournalWorker::retryOpen(const QString& directory, std::chrono::milliseconds every)
{
    {
        std::lock_guard lock(mutex_);
        dropReopenedLocked();
        // A new number makes a try already under way for the earlier request miss its check in
        // run(), so its file is removed.
        ++retryRequest_;
        retryDirectory_ = directory;
        retryEvery_ = every;
        retryDue_ = Clock::now() + every;
        startLocked();
    }
    wake_.notify_all();
}

void JournalWorker::cancelRetry()
{
    std::lock_guard lock(mutex_);
    retryDirectory_.reset();
    ++retryRequest_;
    dropReopenedLocked();
}

std::optional<JournalFile> JournalWorker::takeReopened()
{
    std::lock_guard lock(mutex_);
    std::optional<JournalFile> file;
    // The swap empties reopened_, so the caller now owns the descriptor and a later drop cannot
    // unlink the file.
    file.swap(reopened_);
    return file;
}

void JournalWorker::dropReopenedLocked()
{
    if (!reopened_)
        return;
    // Nothing but its header: a journal nobody wrote to is not left behind.
    ::unlink(QFile::encodeName(reopened_->path).constData());
    ::close(reopened_->fd);
    reopened_.reset();
}

void JournalWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        if (stopping_ && followed_ >= 0) {
            finishing_.push_back({followed_, dirty_});
            followed_ = -1;
            dirty_ = false;
        }
        std::vector<Finishing> finishing;
        finishing.swap(finishing_);
        int syncNow = -1;
        if (followed_ >= 0 && dirty_ && now >= syncDue_) {
            syncNow = followed_;
            // Cleared before the sync, not after: a row that comes during it marks the file dirty
            // again and gets its own deadline.
            dirty_ = false;
        }
        std::optional<QString> retryIn;
        const std::uint64_t request = retryRequest_;
        if (retryDirectory_ && now >= retryDue_) {
            retryIn = retryDirectory_;
            retryDue_ = now + retryEvery_;
        }

        if (finishing.empty() && syncNow < 0 && !retryIn) {
            if (stopping_)
                return;
            std::optional<Clock::time_point> deadline;
            if (dirty_)
                deadline = syncDue_;
            // The nearer deadline wins: a sync due in 10 s and a retry due in 5 s wake the thread
            // after 5 s.
            if (retryDirectory_ && (!deadline || retryDue_ < *deadline))
                deadline = retryDue_;
            if (deadline)
                wake_.wait_until(lock, *deadline);
            else
                wake_.wait(lock);
            continue;
        }

        // The disk's turn, without the lock: the GUI thread never waits for it.
        const std::function<void()> hook = syncHook_;
        lock.unlock();
        // A followed file is finished only by this thread, after any sync of it.
        if (syncNow >= 0) {
            if (hook)
                hook();
            (void)::fdatasync(syncNow);
        }
        for (const Finishing& f : finishing) {
            if (f.dirty) {
                if (hook)
                    hook();
                (void)::fdatasync(f.fd);
            }
            ::close(f.fd);
        }
        std::optional<JournalFile> made;
        if (retryIn) {
            QString error;
            if (JournalFile file = createJournalFile(*retryIn, LocalTime::now(), error);
                file.fd >= 0)
                made = file;
        }
        lock.lock();
        if (made) {
            if (request == retryRequest_ && !stopping_) {
                retryDirectory_.reset();
                reopened_ = made;
            } else {
                ::unlink(QFile::encodeName(made->path).constData());
                ::close(made->fd);
            }
        }
    }
}
