#include "ui/analysis/background_file_writer.h"

#include "core/system/save_file.h"
#include "ui/common/background_work.h"

#include <QSaveFile>

namespace {

// Empty when the file is complete on disk; otherwise the system's reason.
QString saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (QString error = openForSaving(file); !error.isEmpty())
        return error;
    if (QString error = writeWhole(file, bytes); !error.isEmpty())
        return error;
    return commitSaved(file);
}

} // namespace

BackgroundFileWriter::BackgroundFileWriter(QObject* parent)
    : QObject(parent), work_(new BackgroundWork(this))
{
}

void BackgroundFileWriter::write(const QString& path, Render render)
{
    work_->run(
        [path, render = std::move(render)] {
            const RenderedFile file = render();
            return file.error.isEmpty() ? saveBytes(path, file.bytes) : file.error;
        },
        [this, path](const QString& error) { emit written(path, error); });
}
