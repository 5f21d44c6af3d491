#include "link/journal.h"

#include "core/record/journal_format.h"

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

// Cuts the file back to `whole` bytes; 0, or the errno of a cut that was needed
// and failed.
int cutBack(int fd, off_t whole)
{
    while (::ftruncate(fd, whole) != 0) {
        if (errno == EINTR)
            continue;
        const int failed = errno;
        struct stat st {};
        // Nothing of the row went in (a full disk took none): nothing to cut.
        return ::fstat(fd, &st) == 0 && st.st_size == whole ? 0 : failed;
    }
    return 0;
}

// Writes all of `data`; 0, or the errno that stopped it (ENOSPC for a write
// that took nothing).
int writeAll(int fd, const char* data, std::size_t left)
{
    // One call takes a row whole; more are needed only when the disk is filling.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written > 0) {
            data += written;
            left -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        return written < 0 ? errno : ENOSPC;
    }
    return 0;
}

} // namespace

QString Journal::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvex/recordings");
}

JournalFile createJournalFile(const QString& directory, const LocalTime& started, QString& error)
{
    if (const int failed = makeFolder(QFile::encodeName(QDir::cleanPath(directory))); failed != 0) {
        error = QStringLiteral("cannot create %1: %2").arg(directory, systemReason(failed));
        return {};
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
            return {};
        }
        const QByteArray header = journalHeader();
        if (const int failed = writeAll(fd, header.constData(), std::size_t(header.size()));
            failed != 0) {
            error = QStringLiteral("%1: %2").arg(path, systemReason(failed));
            ::close(fd);
            ::unlink(name.constData()); // a journal without its header is no journal
            return {};
        }
        return {fd, path};
    }
    error = QStringLiteral("%1: too many recordings started this second").arg(directory);
    return {};
}

bool Journal::open(const QString& directory, const LocalTime& started, QString& error)
{
    close();
    const JournalFile file = createJournalFile(directory, started, error);
    if (file.fd < 0)
        return false;
    adopt(file);
    return true;
}

void Journal::adopt(const JournalFile& file)
{
    fd_ = file.fd;
    path_ = file.path;
    whole_ = off_t(journalHeader().size());
    worker_.follow(fd_);
}

void Journal::retryOpen(const QString& directory, std::chrono::milliseconds every)
{
    close();
    worker_.retryOpen(directory, every);
}

bool Journal::adoptReopened()
{
    if (fd_ >= 0)
        return false;
    const std::optional<JournalFile> file = worker_.takeReopened();
    if (!file)
        return false;
    adopt(*file);
    return true;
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
    worker_.rowsWritten();
    return Append::Written;
}

bool Journal::writeRow(const QByteArray& line, QString& error)
{
    if (const int failed = writeAll(fd_, line.constData(), std::size_t(line.size())); failed != 0) {
        error = QStringLiteral("%1: %2").arg(path_, systemReason(failed));
        // Back to the last whole row: a reader never meets half a row.
        if (const int cut = cutBack(fd_, whole_); cut != 0) {
            // The part stays: said, and nothing more goes after it.
            error += QStringLiteral(" (and the row begun could not be cut off: %1; the file ends "
                                    "with part of it)")
                         .arg(systemReason(cut));
            close();
        }
        return false;
    }
    whole_ += off_t(line.size());
    return true;
}

void Journal::close()
{
    worker_.cancelRetry();
    if (fd_ < 0)
        return;
    worker_.finish();
    ::close(fd_);
    fd_ = -1;
}
