#pragma once

// A small tmpfs mounted for one test, to be filled up: the way to meet ENOSPC
// without filling a real disk. Mounting needs root (CI runs as root); without it
// the test is skipped with a message.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    static constexpr qint64 Page = 4096;

    SmallDisk()
    {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=256k") !=
            0) {
            why_ = QStringLiteral("cannot mount a tmpfs: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString whyNot() const { return why_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString path() const { return dir_.path(); }

    // Fills every free block, then gives `pagesLeft` pages back.
    bool fill(int pagesLeft = 0)
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(int(Page), 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, page.constData(), std::size_t(page.size()));
            if (n <= 0)
                break;
            size += n;
        }
        const bool full = errno == ENOSPC;
        const qint64 keep = (size / Page - pagesLeft) * Page;
        const bool ok = full && keep >= 0 && ::ftruncate(fd, keep) == 0;
        ::close(fd);
        return ok;
    }
    // Room again.
    bool empty() { return QFile::remove(filler()); }

    // The names in the folder, but the filler.
    QStringList entries() const
    {
        QStringList names =
            QDir(dir_.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QString filler() const { return dir_.filePath(QStringLiteral(".filler")); }

    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};
