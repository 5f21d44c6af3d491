#include "link/meter_connection.h"

#include <system_error>

bool MeterConnection::startThreads(int samplingRate, ReaderHooks readerHooks,
                                   std::function<void(std::uint64_t ticket)> requestShow)
{
    readerHooks_ = std::move(readerHooks);
    requestShow_ = std::move(requestShow);
    samplingStop_.rearm();
    recording_.running.store(1, std::memory_order_release);
    try {
        reader_ =
            std::thread([this] { runFrameReader(recording_, port_, assembler_, readerHooks_); });
        sampler_ = std::thread([this, samplingRate] {
            runSamplingClock(recording_, samplingStop_, samplingRate, handOver_, requestShow_);
        });
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    return true;
}

void MeterConnection::endThreads()
{
    recording_.running.store(0, std::memory_order_release);
    port_.wake();
    samplingStop_.requestStop();
    if (reader_.joinable())
        reader_.join();
    if (sampler_.joinable())
        sampler_.join();
}

void MeterConnection::stop()
{
    endThreads();
    port_.closePort();
    recording_.running.store(0, std::memory_order_release);
}
