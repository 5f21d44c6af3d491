#include "link/journal_keeper.h"

JournalKeeper::JournalKeeper(QObject* parent)
    : QObject(parent), writer_(
                           [this](const JournalEvent& event) {
                               // On the writing thread: the event crosses by copy.
                               mailbox_.post([this, event] { said(event); });
                           },
                           [this] { mailbox_.post([this] { rowWritten(); }); })
{
}

void JournalKeeper::begin()
{
    ++epoch_;
    path_.clear();
    if (directory_.isEmpty()) {
        if (writing_)
            writer_.end();
        writing_ = false;
        return;
    }
    writing_ = true;
    writer_.begin(directory_, LocalTime::now(), std::chrono::milliseconds(retryMs_), epoch_);
}

void JournalKeeper::write(quint64 index, const MeterReading& reading, const LocalTime& takenAt,
                          std::function<void()> show)
{
    if (!writing_) {
        afterRows(std::move(show));
        return;
    }
    waiting_.push_back({.needsWrite = true, .written = false, .run = std::move(show)});
    writer_.write(index, reading, takenAt);
}

void JournalKeeper::afterRows(std::function<void()> then)
{
    if (waiting_.empty()) {
        if (then)
            then();
        return;
    }
    waiting_.push_back({.needsWrite = false, .written = false, .run = std::move(then)});
}

void JournalKeeper::rowWritten()
{
    // The writing thread does rows in the order handed over, so this is the
    // first row still waiting for its write.
    if (writesNoLongerAwaited_ > 0) {
        --writesNoLongerAwaited_;
        return;
    }
    for (Waiting& waiting : waiting_) {
        if (waiting.needsWrite && !waiting.written) {
            waiting.written = true;
            break;
        }
    }
    runWhatIsDue();
}

void JournalKeeper::runWhatIsDue()
{
    // Each is taken off before it runs: what it runs may hand over more.
    while (!waiting_.empty() && (!waiting_.front().needsWrite || waiting_.front().written)) {
        const std::function<void()> run = std::move(waiting_.front().run);
        waiting_.pop_front();
        if (run)
            run();
    }
}

void JournalKeeper::showWaitingNow()
{
    while (!waiting_.empty()) {
        Waiting waiting = std::move(waiting_.front());
        waiting_.pop_front();
        if (waiting.needsWrite && !waiting.written)
            ++writesNoLongerAwaited_;
        if (waiting.run)
            waiting.run();
    }
}

void JournalKeeper::end()
{
    path_.clear();
    if (writing_)
        writer_.end();
    writing_ = false;
}

void JournalKeeper::said(const JournalEvent& event)
{
    // A newer recording has its own file: what is said of an older one is
    // stale. What comes of the last one after end() is still said (the rows
    // before it were, or were not, written) but names no file being written.
    if (event.tag != epoch_)
        return;
    const bool current = writing_;
    switch (event.kind) {
    case JournalEvent::Kind::Started:
        if (current)
            path_ = event.path;
        emit started(event.path);
        break;
    case JournalEvent::Kind::Failed:
        if (current)
            path_.clear();
        emit failed(event.text);
        break;
    case JournalEvent::Kind::Continued:
        if (current)
            path_ = event.path;
        emit continued(event.path, event.text);
        break;
    }
}
