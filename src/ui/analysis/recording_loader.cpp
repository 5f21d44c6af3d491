#include "ui/analysis/recording_loader.h"

#include "core/analysis/recording_reader.h"

#include <QFile>

#include <memory>

namespace {

constexpr qint64 ChunkBytes = 1 << 20;

} // namespace

RecordingLoader::RecordingLoader(QObject* parent) : QObject(parent) {}

RecordingLoader::~RecordingLoader()
{
    cancel_.store(true, std::memory_order_release);
    if (worker_.joinable())
        worker_.join();
}

void RecordingLoader::start(const QString& path)
{
    cancel();
    if (worker_.joinable())
        worker_.join();
    cancel_.store(false, std::memory_order_release);
    worker_ = std::thread([this, path] { run(path); });
}

void RecordingLoader::cancel()
{
    cancel_.store(true, std::memory_order_release);
}

void RecordingLoader::run(const QString& path)
{
    // Results cross to the GUI thread through the mailbox, whose hand-over under
    // our own lock ThreadSanitizer can see (a queued call's slot object is freed
    // by whichever thread drops the last reference, through Qt's own atomics).
    const auto post = [this](auto call) { mailbox_.post(std::move(call)); };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason = file.errorString();
        post([this, reason] { emit failed(reason); });
        return;
    }
    const qint64 size = file.size();
    RecordingReader reader;
    reader.expectBytes(size);
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    qint64 done = 0;
    int lastPercent = -1;
    for (;;) {
        if (cancel_.load(std::memory_order_acquire)) {
            post([this] { emit cancelled(); });
            return;
        }
        const qint64 got = file.read(chunk.data(), ChunkBytes);
        if (got < 0) {
            const QString reason = file.errorString();
            post([this, reason] { emit failed(reason); });
            return;
        }
        if (got == 0)
            break;
        reader.feed(QByteArrayView(chunk.constData(), got));
        if (reader.refused())
            break;
        done += got;
        const int percent = size > 0 ? int(done * 100 / size) : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            post([this, percent] { emit progress(percent); });
        }
    }
    auto recording = std::make_shared<RecordingSeries>(reader.finish());
    if (reader.refused()) {
        const QString reason = reader.refusal();
        post([this, reason] { emit failed(reason); });
        return;
    }
    post([this, recording] { emit loaded(*recording); });
}
