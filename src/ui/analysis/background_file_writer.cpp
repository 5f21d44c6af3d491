/*
 * Runs a render and then a save on BackgroundWork's worker, and passes their one error text on
 * through written.
 */
#include "ui/analysis/background_file_writer.h"

#include "core/system/save_file.h"
#include "ui/common/background_work.h"

BackgroundFileWriter::BackgroundFileWriter(QObject* parent)
    : QObject(parent), work_(new BackgroundWork(this))
{
}

void BackgroundFileWriter::write(const QString& path, Render render)
{
    work_->run(
        [path, render = std::move(render)] {
            const RenderedFile file = render();
            // A failed render skips the save, so nothing is written.
            return file.error.isEmpty() ? saveWhole(path, file.bytes) : file.error;
        },
        [this, path](const QString& error) { emit written(path, error); });
}
