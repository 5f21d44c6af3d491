#include "core/system/save_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString reasonOf(const QSaveFile& file)
{
    return file.error() != QFileDevice::NoError
               ? file.errorString()
               : QStringLiteral("the file took only part of the data");
}

} // namespace

QString openForSaving(QSaveFile& file)
{
    // Unbuffered: the caller writes in large pieces and each failure shows at once.
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ? QString() : reasonOf(file);
}

QString writeWhole(QSaveFile& file, const QByteArray& bytes)
{
    // A full disk or a size limit first shows as a short write; writing the
    // rest then fails with the system's reason.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return reasonOf(file);
        done += qsizetype(n);
    }
    return {};
}

QString commitSaved(QSaveFile& file)
{
    // commit() renames the file into place even when its own flush or sync fails,
    // so both are done and checked here first.
    if (!file.flush()) {
        const QString reason = reasonOf(file);
        file.cancelWriting();
        return reason;
    }
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return reason;
    }
    return file.commit() ? QString() : reasonOf(file);
}

QString saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (QString error = openForSaving(file); !error.isEmpty())
        return error;
    if (QString error = writeWhole(file, bytes); !error.isEmpty())
        return error;
    return commitSaved(file);
}
