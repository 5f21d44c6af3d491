#include "line_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

LineOutput::~LineOutput()
{
    finish();
}

bool LineOutput::open(const QString& path)
{
    if (path.isEmpty()) {
        fd_ = STDOUT_FILENO;
        ownFd_ = false;
        name_ = QStringLiteral("standard output");
        return true;
    }
    name_ = path;
    constexpr mode_t ReadableByAll = 0644; // less whatever the umask takes away
    fd_ = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                 ReadableByAll);
    if (fd_ < 0) {
        error_ = lastErrorText();
        return false;
    }
    ownFd_ = true;
    return true;
}

LineOutput::Status LineOutput::write(const QString& line)
{
    if (fd_ < 0)
        return Status::Closed;
    const QByteArray bytes = line.toUtf8();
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
        error_ = lastErrorText();
        return Status::Failed;
    }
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
