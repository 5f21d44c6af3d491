#include "link/background_probe.h"

BackgroundProbe::BackgroundProbe(MeterProbe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe))
{
}

BackgroundProbe::~BackgroundProbe()
{
    cancel();
}

void BackgroundProbe::start(const QStringList& devicePaths)
{
    cancel();
    const std::uint64_t run = ++run_;
    cancel_ = std::make_unique<ProbeCancel>();
    listening_ = true;
    // The thread sees its own cancel token, which lives until the thread is joined.
    thread_ = std::thread([this, run, devicePaths, probe = probe_, token = cancel_.get()] {
        std::vector<ProbeResult> results = probe(devicePaths, *token);
        // Dropped with the mailbox if this object is gone by then; dropped by
        // deliver() if a newer run or a cancel came meanwhile.
        mailbox_.post([this, run, results = std::move(results)] { deliver(run, results); });
    });
}

void BackgroundProbe::cancel()
{
    ++run_;
    if (cancel_)
        cancel_->request();
    if (thread_.joinable())
        thread_.join();
    cancel_.reset();
    listening_ = false;
}

void BackgroundProbe::deliver(std::uint64_t run, const std::vector<ProbeResult>& results)
{
    if (run != run_)
        return;
    listening_ = false;
    if (thread_.joinable())
        thread_.join(); // it has nothing left to do but end
    cancel_.reset();
    emit finished(results);
}
