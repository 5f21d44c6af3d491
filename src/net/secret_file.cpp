/*
 * Reads a whole file into memory with a size cap and reports the outcome in a SecretFile. The path
 * is resolved once, by open(); type, permissions and size are then taken from the descriptor, so
 * they describe the very file that is read. A failure leaves through one lambda that fills in the
 * error, and ok turns true only after the end of the file is reached, so bytes counts only when ok
 * is set.
 */
#include "net/secret_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SecretFile readSecretFile(const QString& path, qint64 maxBytes, const QString& what)
{
    SecretFile out;
    const auto fail = [&](const QString& why) {
        out.error = QStringLiteral("cannot read %1 %2: %3").arg(what, path, why);
        return out;
    };
    // Non-blocking: opening a FIFO waits for a writer otherwise.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        const char* kind = S_ISFIFO(info.st_mode)                           ? "a FIFO"
                           : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                           : S_ISDIR(info.st_mode)                          ? "a folder"
                           : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                            : "no regular file";
        return fail(QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind)));
    }
    // Only reported, not refused: the caller decides what a group- or world-readable file means.
    out.readableByOthers = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
    if (info.st_size > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    }
    // The spare byte tells a full file from one that grew after fstat(): with maxBytes 4096, a
    // 4097th byte makes got exceed the limit.
    out.bytes.resize(qsizetype(maxBytes) + 1);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, out.bytes.data() + got, std::size_t(out.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, as close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(error)));
        }
        if (n == 0)
            break;
        got += n;
        if (got > maxBytes) {
            ::close(fd);
            return fail(QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
        }
    }
    ::close(fd);
    out.bytes.truncate(got);
    out.ok = true;
    return out;
}
