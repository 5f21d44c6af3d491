#include "link/journal_keeper.h"

JournalKeeper::JournalKeeper(QObject* parent)
    : QObject(parent), writer_([this](const JournalEvent& event) {
          // On the writing thread: the event crosses by copy.
          mailbox_.post([this, event] { said(event); });
      })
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

void JournalKeeper::write(quint64 index, const MeterReading& reading, const LocalTime& takenAt)
{
    if (writing_)
        writer_.write(index, reading, takenAt);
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
