/*
 * Starts and ends the reader and sampling threads around one shared recording. startThreads()
 * moves the hooks and settings into members before either thread exists, because both thread
 * functions are handed those members. stop() joins the threads first and closes the port after, so
 * the reader is never left using a port closed under it.
 */
#include "link/meter_connection.h"

#include <pthread.h>
#include <system_error>

bool MeterConnection::startThreads(int samplingRate, ReaderHooks readerHooks,
                                   ReaderSettings readerSettings,
                                   std::function<void(std::uint64_t ticket)> requestShow)
{
    readerHooks_ = std::move(readerHooks);
    readerSettings_ = std::move(readerSettings);
    requestShow_ = std::move(requestShow);
    // The reader wakes the sampling clock when it takes a sample.
    auto sampleTaken = std::move(readerHooks_.sampleTaken);
    readerHooks_.sampleTaken = [this, sampleTaken] {
        samplingSignal_.notify();
        if (sampleTaken)
            sampleTaken();
    };
    samplingSignal_.rearm();
    // endThreads() leaves the port woken; without this the waits of a restarted reader would still
    // return at once.
    port_.clearWake();
    recording_.running.store(1, std::memory_order_release);
    threadsRunning_.store(true, std::memory_order_release);
    try {
        // Named, so that per-thread figures (top -H, /proc) say which is which.
        reader_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "frame reader");
            runFrameReader(recording_, port_, assembler_, readerHooks_, readerSettings_);
        });
        sampler_ = std::thread([this, samplingRate] {
            pthread_setname_np(pthread_self(), "sampling clock");
            runSamplingClock(recording_, samplingSignal_, samplingRate, handOver_, requestShow_);
        });
    } catch (const std::system_error&) {
        // If only the second creation failed, the reader is already running: this joins it and
        // passes over the sampler, which is not joinable.
        stop();
        return false;
    }
    return true;
}

void MeterConnection::endThreads()
{
    // Lowered before the wake-ups, so that a thread they rouse finds it already 0.
    recording_.running.store(0, std::memory_order_release);
    port_.wake();
    samplingSignal_.requestStop();
    if (reader_.joinable())
        reader_.join();
    if (sampler_.joinable())
        sampler_.join();
    threadsRunning_.store(false, std::memory_order_release);
}

void MeterConnection::stop()
{
    endThreads();
    port_.closePort();
    recording_.running.store(0, std::memory_order_release);
}
