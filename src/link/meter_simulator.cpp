#include "link/meter_simulator.h"

#include "link/meter_line.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

MeterSimulator::MeterSimulator(Protocol protocol, std::int32_t baud)
    : protocol_(protocol), baud_(baud > 0 ? baud : protocolFamily(protocol).line.baud)
{
}

std::chrono::microseconds MeterSimulator::byteTime() const
{
    const LineSettings& line = protocolFamily(protocol_).line;
    const int bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
    return std::chrono::microseconds(1000000LL * bits / std::max<std::int32_t>(baud_, 1));
}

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
    // The line rests at 2400 whatever the family, until a program sets it: a
    // meter at another speed sends garbage to nobody, not frames that a
    // listener at 2400 would find waiting.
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

bool MeterSimulator::programHearsUs(tcflag_t& iflag) const
{
    termios line{};
    if (::tcgetattr(masterFd_, &line) != 0)
        return true;
    iflag = line.c_iflag;
    return baudForSpeed(::cfgetispeed(&line)) == baud_;
}

void MeterSimulator::send(std::uint8_t byte)
{
    tcflag_t iflag = 0;
    if (programHearsUs(iflag)) {
        writeByte(byte);
        return;
    }
    // At another speed the receiver samples the meter's bits at the wrong times:
    // characters of no meaning, about half of them with a framing error. A
    // pseudo-terminal carries no error, and its line discipline doubles any FF
    // written (as a marking receiver does a real one), so no FF 00 mark can be
    // forged: a character in error is what the program's settings make of it
    // (dropped under IGNPAR, a NUL when nothing marks it), and under PARMRK a
    // character of no meaning stands in for its mark.
    noise_ = noise_ * 1103515245u + 12345u;
    const auto garbage = std::uint8_t(noise_ >> 16);
    const bool inError = (noise_ >> 30) & 1;
    if (!inError || (iflag & PARMRK))
        writeByte(garbage);
    else if (!(iflag & IGNPAR))
        writeByte(0x00);
}

bool MeterSimulator::waitForRequest()
{
    const ProtocolFamily& family = protocolFamily(protocol_);
    const std::uint8_t asked = family.request.empty() ? std::uint8_t('D') : family.request[0];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return false;
        }
        pollfd fd{masterFd_, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0)
            continue;
        std::uint8_t got[64];
        const ssize_t n = ::read(masterFd_, got, sizeof got);
        tcflag_t iflag = 0;
        // A request sent at another speed reaches the meter as garbage too.
        if (n > 0 && programHearsUs(iflag) &&
            std::any_of(got, got + n, [&](std::uint8_t b) { return (b & 0x7F) == (asked & 0x7F); }))
            return true;
    }
}

void MeterSimulator::play(StepSource source, StepWritten stepWritten)
{
    using Clock = std::chrono::steady_clock;
    const bool polled = protocolFamily(protocol_).hostSends;
    const auto byteTime = this->byteTime();
    auto next = Clock::now();
    bool running = true;
    while (running) {
        std::optional<Step> step = source ? source() : std::nullopt;
        if (!step)
            break;
        if (polled && !step->bytes.empty()) {
            if (!waitForRequest())
                break;
            next = std::max(next, Clock::now());
        }
        for (std::uint8_t byte : step->bytes) {
            // Pace by a schedule, not by sleeps, so that the rate does not drift.
            if (Clock::now() < next && !sleepUntil(next)) {
                running = false;
                break;
            }
            send(byte);
            next = std::max(next, Clock::now() - byteTime) + byteTime;
        }
        if (!running)
            break;
        if (stepWritten && !step->bytes.empty())
            stepWritten(Clock::now());
        // A polled meter answers as soon as it is asked: the asking paces it.
        if (step->silenceAfter.count() > 0 && !polled) {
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

PlayScript& PlayScript::frame(std::vector<std::uint8_t> f, std::chrono::milliseconds gap)
{
    steps_.push_back({std::move(f), gap});
    return *this;
}

PlayScript& PlayScript::repeat(const std::vector<std::uint8_t>& f, int count,
                               std::chrono::milliseconds gap)
{
    for (int i = 0; i < count; ++i)
        frame(f, gap);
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
