#include "ui/analysis/background_file_writer.h"

#include <QSaveFile>

BackgroundFileWriter::BackgroundFileWriter(QObject* parent) : QObject(parent) {}

BackgroundFileWriter::~BackgroundFileWriter()
{
    if (worker_.joinable())
        worker_.join();
}

void BackgroundFileWriter::write(const QString& path, const QByteArray& bytes)
{
    if (worker_.joinable())
        worker_.join(); // the previous write, finished or nearly
    worker_ = std::thread([this, path, bytes] {
        QSaveFile file(path);
        QString error;
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            error = file.errorString();
        mailbox_.post([this, path, error] { emit written(path, error); });
    });
}
