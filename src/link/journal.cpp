#include "link/journal.h"

#include "core/journal_format.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// Makes `folder` and what is missing above it; 0, or the errno of the step that failed.
int makeFolder(const QByteArray& folder)
{
    if (folder.isEmpty() || ::mkdir(folder.constData(), 0755) == 0)
        return 0;
    if (errno == EEXIST) {
        struct stat st {};
        return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = folder.lastIndexOf('/', folder.size() - 2);
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeFolder(folder.left(slash)); error != 0)
        return error;
    return ::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST ? 0 : errno;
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
    if (const int failed = makeFolder(QFile::encodeName(QDir::cleanPath(directory))); failed != 0) {
        error = QStringLiteral("cannot create %1: %2").arg(directory, systemReason(failed));
        return false;
    }
    // A new file every time: never append to, or replace, an earlier recording.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(directory).filePath(journalFileName(started, attempt));
        const QByteArray name = QFile::encodeName(path);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
            return false;
        }
        fd_ = fd;
        path_ = path;
        whole_ = 0;
        if (!writeRow(journalHeader(), error)) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(name.constData()); // a journal without its header is no journal
            return false;
        }
        return true;
    }
    error = QStringLiteral("%1: too many recordings started this second").arg(directory);
    return false;
}

bool Journal::stillAtPath() const
{
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0 || open.st_nlink == 0)
        return false;
    if (::stat(QFile::encodeName(path_).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

Journal::Append Journal::append(const QByteArray& line, QString& error)
{
    if (fd_ < 0)
        return Append::Failed;
    if (!stillAtPath())
        return Append::Gone;
    if (!writeRow(line, error))
        return Append::Failed;
    dirty_ = true;
    return Append::Written;
}

bool Journal::writeRow(const QByteArray& line, QString& error)
{
    const char* data = line.constData();
    std::size_t left = std::size_t(line.size());
    // One call takes a row whole; more are needed only when the disk is filling.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written > 0) {
            data += written;
            left -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        error = QStringLiteral("%1: %2").arg(path_, systemReason(written < 0 ? errno : ENOSPC));
        // Back to the last whole row: a reader never meets half a row.
        if (left != std::size_t(line.size()))
            (void)::ftruncate(fd_, whole_);
        return false;
    }
    whole_ += off_t(line.size());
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
