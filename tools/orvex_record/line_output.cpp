#include "line_output.h"

#include "core/system/byte_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t ReadableByAll = 0644; // less whatever the umask takes away

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString lastErrorText()
{
    return errorText(errno);
}

// The file a symbolic link leads to, so that replacing the output replaces the
// file and not the link.
QByteArray resolvedPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : path;
}

// A name beside `path` that no one else uses.
QByteArray scratchTemplate(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : path.left(slash + 1);
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    return folder + '.' + name + ".XXXXXX";
}

} // namespace

LineOutput::~LineOutput()
{
    finish();
}

bool LineOutput::open(const QByteArray& path, const QByteArray& firstLine)
{
    if (path.isEmpty()) {
        fd_ = STDOUT_FILENO;
        ownFd_ = false;
        name_ = QStringLiteral("standard output");
        struct stat st {};
        regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
        // Appending (>>), the first line goes in at the end, not at the offset.
        const int flags = ::fcntl(fd_, F_GETFL);
        whole_ = !regular_                          ? -1
                 : flags >= 0 && (flags & O_APPEND) ? st.st_size
                                                    : ::lseek(fd_, 0, SEEK_CUR);
        return writeAll(firstLine) == Status::Written;
    }
    name_ = displayPath(path);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return openReplacing(resolvedPath(path), firstLine);
    return openInPlace(path, firstLine);
}

// A new file beside the old one takes the first line, then takes the old one's
// name: a disk too full for even that line costs the old file nothing.
bool LineOutput::openReplacing(const QByteArray& path, const QByteArray& firstLine)
{
    struct stat old {};
    if (::stat(path.constData(), &old) != 0) {
        error_ = lastErrorText();
        return false;
    }
    QByteArray scratch = scratchTemplate(path);
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder this user cannot write to, holding a file this user may write.
        if (errno == EACCES || errno == EPERM)
            return openInPlace(path, firstLine);
        error_ = lastErrorText();
        return false;
    }
    fd_ = fd;
    ownFd_ = true;
    regular_ = true;
    whole_ = 0;
    // The replaced file's owner and permissions (as far as this user may give them).
    (void)::fchown(fd, old.st_uid, old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
    if (writeAll(firstLine) != Status::Written ||
        ::rename(scratch.constData(), path.constData()) != 0) {
        if (error_.isEmpty())
            error_ = lastErrorText();
        ::unlink(scratch.constData());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool LineOutput::openInPlace(const QByteArray& path, const QByteArray& firstLine)
{
    // Without blocking: opening a FIFO for writing waits for a reader, and with the
    // stop signals taken by the event loop nothing could end that wait.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, ReadableByAll);
    if (fd < 0) {
        error_ = errno == ENXIO ? QStringLiteral("no process is reading this FIFO; start the "
                                                 "reader first")
                                : lastErrorText();
        return false;
    }
    fd_ = fd;
    ownFd_ = true;
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A reader is there: from now on a full pipe slows the writer rather than failing it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (regular_ && ::ftruncate(fd, 0) != 0) {
        error_ = lastErrorText();
        return false;
    }
    whole_ = 0;
    return writeAll(firstLine) == Status::Written;
}

LineOutput::Status LineOutput::write(const QByteArray& line)
{
    if (fd_ < 0)
        return Status::Closed;
    return writeAll(line);
}

LineOutput::Status LineOutput::writeAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    // A pipe or a file takes a short line whole; the loop is for the rare short write.
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            return Status::Closed;
        // Only a short write reaches here with n == 0; the disk is full.
        error_ = n < 0 ? lastErrorText() : errorText(ENOSPC);
        // Back to the end of the last whole line: a reader never meets half a row.
        if (regular_ && whole_ >= 0 && left != static_cast<std::size_t>(bytes.size())) {
            int cut = 0;
            while ((cut = ::ftruncate(fd_, whole_)) != 0 && errno == EINTR) {
            }
            // The part stays in the file: said, so no one takes the end for a row.
            if (cut != 0)
                error_ += QStringLiteral(" (and the line begun could not be cut off: %1; the "
                                         "file ends with part of it)")
                              .arg(lastErrorText());
        }
        return Status::Failed;
    }
    // Standard output may be shared (2>&1) or appending (>>): ask where it ended.
    whole_ = ownFd_ ? whole_ + static_cast<off_t>(bytes.size()) : ::lseek(fd_, 0, SEEK_CUR);
    return Status::Written;
}

bool LineOutput::finish()
{
    if (fd_ < 0)
        return true;
    bool synced = true;
    // A pipe or a terminal cannot be synced (EINVAL); that is no failure.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        error_ = lastErrorText();
        synced = false;
    }
    if (ownFd_ && ::close(fd_) != 0 && synced) {
        error_ = lastErrorText();
        synced = false;
    }
    fd_ = -1;
    return synced;
}
