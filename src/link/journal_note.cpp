/*
 * Adds one timestamped "# " line to a journal file that already exists, opening and closing its
 * own descriptor each time.
 */
#include "link/journal_note.h"

#include "core/record/local_time.h"
#include "core/record/record_row.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool appendJournalNote(const QString& path, const QString& text)
{
    QString line = QStringLiteral("# ") + isoDateTime(LocalTime::now()) + QLatin1Char(' ') + text;
    // A comment is one line whatever the text holds.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // Without O_CREAT a deleted file is not made anew: the open fails and the note is dropped with
    // false.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t written;
    do {
        written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    return written == bytes.size();
}
