#include "link/meter_simulator.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

MeterSimulator::~MeterSimulator()
{
    hangUp();
}

void MeterSimulator::hangUp()
{
    stop();
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (masterFd_ >= 0)
        ::close(masterFd_);
    slaveFd_ = masterFd_ = -1;
}

bool MeterSimulator::open(std::error_code& error)
{
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B2400);
    ::cfsetospeed(&raw, B2400);
    char name[256] = {};
    if (::openpty(&masterFd_, &slaveFd_, name, &raw, nullptr) != 0) {
        error = {errno, std::generic_category()};
        return false;
    }
    // Nobody may be reading (the app not started yet): never block the player on that.
    ::fcntl(masterFd_, F_SETFL, ::fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
    portPath_ = name;
    return true;
}

void MeterSimulator::start(StepSource source, StepWritten stepWritten)
{
    stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        finished_ = false;
    }
    thread_ = std::thread([this, source = std::move(source), stepWritten = std::move(stepWritten)] {
        play(source, stepWritten);
    });
}

void MeterSimulator::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool MeterSimulator::waitUntilFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return finished_; });
}

bool MeterSimulator::sleepUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, until, [this] { return stopping_; });
}

void MeterSimulator::writeByte(std::uint8_t byte)
{
    for (;;) {
        const ssize_t n = ::write(masterFd_, &byte, 1);
        if (n == 1)
            return;
        if (n < 0 && errno == EINTR)
            continue;
        return; // a full buffer: nobody reads the line, and the byte is lost as on a cable
    }
}

void MeterSimulator::play(StepSource source, StepWritten stepWritten)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    bool running = true;
    while (running) {
        std::optional<Step> step = source ? source() : std::nullopt;
        if (!step)
            break;
        for (std::uint8_t byte : step->bytes) {
            // Pace by a schedule, not by sleeps, so that the rate does not drift.
            if (Clock::now() < next && !sleepUntil(next)) {
                running = false;
                break;
            }
            writeByte(byte);
            next = std::max(next, Clock::now() - byteTime) + byteTime;
        }
        if (!running)
            break;
        if (stepWritten && !step->bytes.empty())
            stepWritten(Clock::now());
        if (step->silenceAfter.count() > 0) {
            next = std::max(next, Clock::now()) + step->silenceAfter;
            if (!sleepUntil(next))
                break;
        }
        std::lock_guard lock(mutex_);
        if (stopping_)
            break;
    }
    // Let the last byte leave the line before reporting the end.
    if (running)
        sleepUntil(next);
    std::lock_guard lock(mutex_);
    finished_ = true;
    wake_.notify_all();
}

PlayScript& PlayScript::frame(const ReadingFrame& f, std::chrono::milliseconds gap)
{
    steps_.push_back({std::vector<std::uint8_t>(f.begin(), f.end()), gap});
    return *this;
}

PlayScript& PlayScript::bytes(std::vector<std::uint8_t> b, std::chrono::milliseconds gap)
{
    steps_.push_back({std::move(b), gap});
    return *this;
}

PlayScript& PlayScript::frameDroppingByte(const ReadingFrame& f, std::size_t index,
                                          std::chrono::milliseconds gap)
{
    std::vector<std::uint8_t> b(f.begin(), f.end());
    if (index < b.size())
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(index));
    steps_.push_back({std::move(b), gap});
    return *this;
}

PlayScript& PlayScript::frameWithPause(const ReadingFrame& f, std::size_t before,
                                       std::chrono::milliseconds pause,
                                       std::chrono::milliseconds gap)
{
    before = std::min(before, f.size());
    steps_.push_back({std::vector<std::uint8_t>(f.begin(), f.begin() + before), pause});
    steps_.push_back({std::vector<std::uint8_t>(f.begin() + before, f.end()), gap});
    return *this;
}

PlayScript& PlayScript::silence(std::chrono::milliseconds duration)
{
    steps_.push_back({{}, duration});
    return *this;
}

PlayScript& PlayScript::repeat(const ReadingFrame& f, int count, std::chrono::milliseconds gap)
{
    for (int i = 0; i < count; ++i)
        frame(f, gap);
    return *this;
}

MeterSimulator::StepSource PlayScript::source() const
{
    auto steps = std::make_shared<std::vector<MeterSimulator::Step>>(steps_);
    auto index = std::make_shared<std::size_t>(0);
    return [steps, index]() -> std::optional<MeterSimulator::Step> {
        if (*index >= steps->size())
            return std::nullopt;
        return (*steps)[(*index)++];
    };
}
