/*
 * Turns calls from other threads into queued steps and carries them out one at a time, in order,
 * on a thread of its own. The calls that begin, write, end or note fill a Step and pass it to
 * handOver(), which starts the thread with the first one; run() takes steps off and does them.
 * mutex_ guards the queue and its flags, while held_ and tag_ belong to the writing thread and
 * need no lock. When a file cannot be written, hold() starts the retry and resume() picks up its
 * result.
 */
#include "link/journal_writer.h"

#include "core/record/journal_format.h"
#include "core/record/reading_row.h"
#include "link/journal_note.h"

#include <pthread.h>

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // At the program's end: what was handed over still goes in the file.
    if (thread_.joinable())
        thread_.join();
}

void JournalWriter::setSync(std::chrono::milliseconds interval, std::function<void()> hook)
{
    // The sync thread's settings, under its own lock.
    journal_.setSyncInterval(interval);
    journal_.setSyncHook(std::move(hook));
}

void JournalWriter::setDiskHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    diskHook_ = std::move(hook);
}

void JournalWriter::begin(const QString& directory, const LocalTime& started,
                          std::chrono::milliseconds retryEvery, std::uint64_t tag)
{
    Step step;
    step.kind = Step::Kind::Begin;
    step.directory = directory;
    step.at = started;
    step.retryEvery = retryEvery;
    step.tag = tag;
    handOver(std::move(step));
}

void JournalWriter::write(quint64 index, const MeterReading& reading, const LocalTime& takenAt)
{
    Step step;
    step.kind = Step::Kind::Row;
    step.index = index;
    step.reading = reading;
    step.at = takenAt;
    handOver(std::move(step));
}

void JournalWriter::end()
{
    Step step;
    step.kind = Step::Kind::End;
    handOver(std::move(step));
}

void JournalWriter::note(const QString& path, const QString& text)
{
    Step step;
    step.kind = Step::Kind::Note;
    step.directory = path;
    step.text = text;
    handOver(std::move(step));
}

bool JournalWriter::idle()
{
    std::lock_guard lock(mutex_);
    // An empty queue is not enough: run() takes a step off before doing it, and sets working_
    // under the same lock so that no gap shows here.
    return steps_.empty() && !working_;
}

void JournalWriter::handOver(Step step)
{
    {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
        if (!thread_.joinable())
            thread_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "journal write");
                run();
            });
    }
    wake_.notify_one();
}

void JournalWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !steps_.empty(); });
        // A stop does not cut the queue short: with three steps left, the thread does those three,
        // then finds the queue empty, ends the file and returns.
        if (steps_.empty()) {
            lock.unlock();
            endFile();
            return;
        }
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        working_ = true;
        const std::function<void()> hook = diskHook_;
        // The disk's turn, without the lock: handing over never waits for it.
        lock.unlock();
        if (hook)
            hook();
        switch (step.kind) {
        case Step::Kind::Begin:
            beginFile(step);
            break;
        case Step::Kind::Row:
            writeRow(step);
            // Called for a dropped row too: JournalKeeper matches these calls to its waiting rows
            // by count, so a missing one would leave a row unshown.
            if (rowDone_)
                rowDone_();
            break;
        case Step::Kind::End:
            endFile();
            break;
        case Step::Kind::Note:
            (void)appendJournalNote(step.directory, step.text);
            break;
        }
        lock.lock();
        working_ = false;
    }
}

void JournalWriter::beginFile(const Step& step)
{
    journal_.close();
    directory_ = step.directory;
    retryEvery_ = step.retryEvery;
    tag_ = step.tag;
    held_ = false;
    QString reason;
    if (!journal_.open(directory_, step.at, reason)) {
        hold(reason);
        return;
    }
    say(JournalEvent::Kind::Started, journal_.path(), QString());
}

void JournalWriter::endFile()
{
    journal_.close();
    // With held_ off, a row that comes after the end finds no open file and resume() refuses it,
    // so it is dropped.
    held_ = false;
}

void JournalWriter::hold(const QString& reason)
{
    // Tried again on the sync thread, quietly: that it cannot be written is
    // said now, and again only once it can.
    journal_.retryOpen(directory_, retryEvery_);
    held_ = true;
    say(JournalEvent::Kind::Failed, QString(), reason);
}

bool JournalWriter::resume()
{
    // Asked when a row comes, not when the retry succeeds: if a file is begun at 5 s and the next
    // row comes at 7 s, Continued is said at 7 s and that row is the new file's first.
    if (!held_ || !journal_.adoptReopened())
        return false;
    held_ = false;
    say(JournalEvent::Kind::Continued, journal_.path(), QStringLiteral("it can be written again"));
    return true;
}

void JournalWriter::say(JournalEvent::Kind kind, const QString& path, const QString& text)
{
    report_({kind, path, text, tag_});
}

void JournalWriter::writeRow(const Step& step)
{
    if (!journal_.isOpen() && !resume())
        return;
    const QByteArray line =
        journalLine(step.index, rowFor(step.reading, timeOfDayMs(step.at)), step.at);
    QString reason;
    Journal::Append appended = journal_.append(line, reason);
    if (appended == Journal::Append::Gone) {
        // Deleted or replaced under us: rows written on would be lost with it.
        const QString gone = journal_.path();
        journal_.close();
        if (!journal_.open(directory_, LocalTime::now(), reason)) {
            hold(reason);
            return;
        }
        say(JournalEvent::Kind::Continued, journal_.path(),
            QStringLiteral("%1 was deleted or replaced").arg(gone));
        // Gone means nothing was written, so the same line goes in again; otherwise the row that
        // found the loss would be missing from the new file.
        appended = journal_.append(line, reason);
    }
    // A second Gone ends in hold() just as Failed does, so one row never begins file after file
    // here.
    if (appended == Journal::Append::Written)
        return;
    // The recording goes on in memory, and on disk again when it can.
    hold(reason);
}
