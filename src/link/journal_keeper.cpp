#include "link/journal_keeper.h"

#include "core/record/journal_format.h"
#include "core/record/reading_row.h"

void JournalKeeper::begin()
{
    held_ = false;
    if (directory_.isEmpty())
        return;
    QString reason;
    if (!journal_.open(directory_, LocalTime::now(), reason)) {
        hold(reason);
        return;
    }
    emit started(journal_.path());
}

void JournalKeeper::end()
{
    journal_.close();
    held_ = false;
}

void JournalKeeper::hold(const QString& reason)
{
    // Tried again on the journal's disk thread, quietly: that it cannot be
    // written is said now, and again only once it can.
    journal_.retryOpen(directory_, std::chrono::milliseconds(retryMs_));
    held_ = true;
    emit failed(reason);
}

bool JournalKeeper::resume()
{
    if (!held_ || !journal_.adoptReopened())
        return false;
    held_ = false;
    emit continued(journal_.path(), QStringLiteral("it can be written again"));
    return true;
}

void JournalKeeper::write(quint64 index, const MeterReading& reading, const LocalTime& takenAt)
{
    if (!journal_.isOpen() && !resume())
        return;
    const QByteArray line = journalLine(index, rowFor(reading, timeOfDayMs(takenAt)), takenAt);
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
        emit continued(journal_.path(), QStringLiteral("%1 was deleted or replaced").arg(gone));
        appended = journal_.append(line, reason);
    }
    if (appended == Journal::Append::Written)
        return;
    // The recording goes on in memory, and on disk again when it can.
    hold(reason);
}
