#pragma once

// The journal's writing thread: every disk call of the journal but the syncs
// (which are its JournalWorker's) happens here, never on the GUI thread. The GUI
// thread hands over what to do (begin a file, a row, end it) through a queue and
// returns at once; this thread does it in the order given. A row therefore
// reaches the file after it was handed over, not before the call returns: it is
// in the page cache (and survives the program being killed) as soon as this
// thread has written it, which while the disk keeps up is at once. Each row's
// turn ends with `rowDone`, written or dropped, so that whoever shows rows can
// wait for it: what a crash loses is then never a row that was shown.
//
// When the journal cannot be written (a full disk, the folder not there) rows
// are dropped (the recording goes on in memory) while a new file is tried now
// and then; a file deleted or replaced under it is followed by a new one. Each
// of these is reported once, on this thread, through the report function.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"
#include "link/journal.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// What the writing thread says about the journal.
struct JournalEvent {
    enum class Kind {
        Started,   // a file begun for a recording: path
        Failed,    // it cannot be written: text is the reason
        Continued, // it goes on in a new file: path, and text says why
    };
    Kind kind = Kind::Started;
    QString path;
    QString text;
    std::uint64_t tag = 0; // the begin() it follows
};

class JournalWriter {
public:
    // Called on the writing thread.
    using Report = std::function<void(const JournalEvent& event)>;

    // `rowDone` runs on the writing thread after each row's turn: the row is in
    // the file, or dropped as the journal cannot be written.
    explicit JournalWriter(Report report, std::function<void()> rowDone = {})
        : report_(std::move(report)), rowDone_(std::move(rowDone))
    {
    }
    // Writes what it was handed, ends the file and joins the thread.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // How long after a row the file is synced at the latest, and what runs on the
    // sync thread before each sync (tests).
    void setSync(std::chrono::milliseconds interval, std::function<void()> hook);
    // Runs on the writing thread before each thing handed over is done (tests:
    // which thread, a disk that holds the writer up).
    void setDiskHook(std::function<void()> hook);

    // A new file in `directory` for a recording started at `started` (the one
    // before is ended); while it cannot be written it is tried every `retryEvery`.
    // What is reported of it carries `tag`.
    void begin(const QString& directory, const LocalTime& started,
               std::chrono::milliseconds retryEvery, std::uint64_t tag);
    // One row, written after everything handed over before it.
    void write(quint64 index, const MeterReading& reading, const LocalTime& takenAt);
    // Ends the file (and any retry) once what was handed over before is written.
    void end();
    // An event line at the end of the journal at `path`, a file of this or an
    // earlier recording, after what was handed over before.
    void note(const QString& path, const QString& text);

    // Everything handed over has been done (tests).
    bool idle();

private:
    struct Step {
        enum class Kind { Begin, Row, End, Note };
        Kind kind = Kind::Row;
        QString directory; // Note: the journal's path
        QString text;
        LocalTime at;
        std::chrono::milliseconds retryEvery{0};
        std::uint64_t tag = 0;
        quint64 index = 0;
        MeterReading reading;
    };

    void handOver(Step step);
    void run();
    // The writing thread's own: what each step does to the file.
    void beginFile(const Step& step);
    void writeRow(const Step& step);
    void endFile();
    void hold(const QString& reason);
    bool resume();
    void say(JournalEvent::Kind kind, const QString& path, const QString& text);

    const Report report_;
    const std::function<void()> rowDone_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Step> steps_;
    bool working_ = false; // a step is being done
    bool stopping_ = false;
    std::function<void()> diskHook_;
    std::thread thread_;

    // The writing thread's alone (and the destructor's, once it has joined).
    Journal journal_;
    QString directory_;
    std::chrono::milliseconds retryEvery_{0};
    std::uint64_t tag_ = 0;
    bool held_ = false; // wanted but not written: tried again now and then
};
