#include "core/save_file.h"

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
    return file.commit() ? QString() : reasonOf(file);
}
