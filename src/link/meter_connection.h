#pragma once

// The connection to the meter: the open port and the two worker threads, the
// frame reader and the sampling clock. MeterSession starts and stops it.

#include "core/meter/frame_assembler.h"
#include "link/frame_reader.h"
#include "link/hand_over.h"
#include "link/meter_port.h"
#include "link/recording.h"
#include "link/sampling_clock.h"
#include "link/stop_signal.h"

#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

class MeterConnection {
public:
    explicit MeterConnection(Recording& recording) : recording_(recording) {}
    ~MeterConnection() { stop(); }
    MeterConnection(const MeterConnection&) = delete;
    MeterConnection& operator=(const MeterConnection&) = delete;

    // The line every later openPort() sets; writable for a meter that is asked.
    void setLine(const LineSettings& line, bool writable) { port_.setLine(line, writable); }
    bool openPort(const std::string& path, std::error_code& error)
    {
        return port_.openPort(path, error);
    }
    // Of the port last opened: the name that finds the same meter again, and a
    // remark on the line in effect (empty, or e.g. the server keeps its own).
    std::string reopenName() const { return port_.reopenName(); }
    std::string lineNote() const { return port_.lineNote(); }
    // The port is open now (not while the line is lost and the reader tries to
    // open it again). Safe from any thread.
    bool isOpen() const { return port_.isOpen(); }
    // The port is open or the threads run: a connection is under way, and no
    // other may begin.
    bool inUse() const { return threadsRunning() || isOpen(); }

    // Raises running and creates the reader, then the sampling thread. When a
    // thread cannot be created, ends what was started, closes the port and returns false.
    bool startThreads(int samplingRate, ReaderHooks readerHooks, ReaderSettings readerSettings,
                      std::function<void(std::uint64_t ticket)> requestShow);

    // Tells both threads to look again: a pause began or ended, or a hand-over was
    // dropped.
    void notifyWorkers()
    {
        samplingSignal_.notify();
        port_.nudge();
    }

    // Ends both threads (promptly: a blocked read and the sampling sleep are woken),
    // then closes the port. Leaves a pending hand-over pending.
    void stop();

    bool threadsRunning() const { return threadsRunning_.load(std::memory_order_acquire); }

    HandOver& handOver() { return handOver_; }

private:
    void endThreads();

    Recording& recording_;
    MeterPort port_;
    FrameAssembler assembler_;
    StopSignal samplingSignal_;
    HandOver handOver_;
    ReaderHooks readerHooks_;
    ReaderSettings readerSettings_;
    std::function<void(std::uint64_t)> requestShow_;
    std::thread reader_;
    std::thread sampler_;
    std::atomic<bool> threadsRunning_{false};
};
