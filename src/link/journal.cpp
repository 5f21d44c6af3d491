#include "link/journal.h"

#include "core/journal_format.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// Writes all of `bytes` in one call; a short write (a full disk) is a failure.
bool writeWhole(int fd, const QByteArray& bytes, QString& error)
{
    for (;;) {
        const ssize_t written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
        if (written == bytes.size())
            return true;
        if (written < 0 && errno == EINTR)
            continue;
        error = written < 0 ? systemReason(errno) : systemReason(ENOSPC);
        return false;
    }
}

} // namespace

QString Journal::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvex/recordings");
}

bool Journal::open(const QString& directory, const LocalTime& started, QString& error)
{
    close();
    if (!QDir().mkpath(directory)) {
        error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    // A new file every time: never append to, or replace, an earlier recording.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(directory).filePath(journalFileName(started, attempt));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
            return false;
        }
        fd_ = fd;
        path_ = path;
        if (!append(journalHeader(), error)) {
            close();
            return false;
        }
        return true;
    }
    error = QStringLiteral("%1: too many recordings started this second").arg(directory);
    return false;
}

bool Journal::append(const QByteArray& line, QString& error)
{
    if (fd_ < 0)
        return false;
    if (!writeWhole(fd_, line, error)) {
        error = QStringLiteral("%1: %2").arg(path_, error);
        return false;
    }
    dirty_ = true;
    return true;
}

void Journal::sync()
{
    if (fd_ >= 0 && dirty_) {
        (void)::fdatasync(fd_);
        dirty_ = false;
    }
}

void Journal::close()
{
    if (fd_ < 0)
        return;
    sync();
    ::close(fd_);
    fd_ = -1;
}
