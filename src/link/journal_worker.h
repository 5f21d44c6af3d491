#pragma once

// The journal's disk thread: what may keep a slow disk busy for seconds happens
// here, never on the GUI thread. It syncs the file being written now and then
// (and one last time when it is done), and while the journal cannot be written
// it tries now and then to begin a new file.
//
// The worker keeps its own descriptor of the file it syncs, so the journal may
// close its own at any time. Stop is cooperative: a sync under way is finished,
// then what it still holds is synced and closed.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// A journal file begun with its header: its descriptor and path.
struct JournalFile {
    int fd = -1;
    QString path;
};

class JournalWorker {
public:
    JournalWorker() = default;
    ~JournalWorker();
    JournalWorker(const JournalWorker&) = delete;
    JournalWorker& operator=(const JournalWorker&) = delete;

    // How long after a row its file is synced at the latest (a power cut loses
    // at most this much).
    void setSyncInterval(std::chrono::milliseconds interval)
    {
        std::lock_guard lock(mutex_);
        syncInterval_ = interval;
    }
    // Runs on the worker just before each sync (tests: which thread, a slow disk).
    void setSyncHook(std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        syncHook_ = std::move(hook);
    }

    // The file now written is `fd`; any previous one is finished.
    void follow(int fd);
    // Rows went into the followed file: it is synced within the interval.
    void rowsWritten();
    // The followed file is done: synced one last time and closed, on the worker.
    void finish();

    // Tries to begin a new journal file in `directory` every `every`, until one
    // is made (takeReopened() gives it) or cancelRetry().
    void retryOpen(const QString& directory, std::chrono::milliseconds every);
    // No more tries; a file begun but not taken is removed.
    void cancelRetry();
    std::optional<JournalFile> takeReopened();

private:
    using Clock = std::chrono::steady_clock;
    struct Finishing {
        int fd;
        bool dirty;
    };

    void startLocked();
    void run();
    void dropReopenedLocked();

    std::mutex mutex_;
    std::chrono::milliseconds syncInterval_{10000};
    std::function<void()> syncHook_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int followed_ = -1; // the worker's own descriptor of the file written now
    bool dirty_ = false;
    Clock::time_point syncDue_;
    std::vector<Finishing> finishing_;
    std::optional<QString> retryDirectory_;
    std::chrono::milliseconds retryEvery_{0};
    Clock::time_point retryDue_;
    std::uint64_t retryRequest_ = 0; // a try begun for an older request is dropped
    std::optional<JournalFile> reopened_;
    std::thread thread_;
};
