/*
 * Plays the kernel's and the bridge's part for a program that opens a simulated cable. plugIn()
 * sets up the meter, its line and the socket, then starts one thread, which polls them in serve()
 * and passes bytes both ways until unplug() stops it. A program has two connections, one for
 * control requests and one for reports. While the thread runs, it alone uses the descriptors and
 * dataBits_; other threads see only features_, under the mutex, and the atomic cableBaud_.
 */
#include "link/hid_cable_simulator.h"

#include "link/meter_line.h"
#include "link/simulated_hid_wire.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t Ch9325CountMark = 0xF0;
constexpr std::uint8_t Cp2110UartConfig = 0x50;
constexpr const char* SimulatedName = "HID serial cable (simulated)";

// Call it straight after the failed call: closing descriptors, as unplug() does, can overwrite
// errno.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Besides preventing a second close, -1 makes poll() in serve() pass over the entry.
    fd = -1;
}

} // namespace

HidCableSimulator::HidCableSimulator(HidBridge bridge, UsbId id, Protocol protocol,
                                     std::int32_t meterBaud)
    : bridge_(bridge), id_(id), protocol_(protocol), meterBaud_(meterBaud)
{
}

HidCableSimulator::~HidCableSimulator()
{
    unplug();
}

bool HidCableSimulator::plugIn(const std::string& socketPath, MeterSimulator::StepSource source,
                               std::error_code& error)
{
    unplug();
    meter_ = std::make_unique<MeterSimulator>(protocol_, meterBaud_);
    if (!meter_->open(error))
        return false;
    // The cable's UART: the meter's line rests at 2400 8N1 until the program sets it.
    lineFd_ = ::open(meter_->portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    if (lineFd_ < 0 || ::tcgetattr(lineFd_, &line) != 0) {
        // The error is taken before unplug(), whose own calls may change errno.
        error = lastError();
        unplug();
        return false;
    }
    makeMeterLine(line);
    ::tcsetattr(lineFd_, TCSANOW, &line);
    cableBaud_ = 0;
    dataBits_ = 8;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its end mark: a path as long as sun_path itself is already
    // refused.
    if (socketPath.size() >= sizeof address.sun_path) {
        error = {ENAMETOOLONG, std::generic_category()};
        unplug();
        return false;
    }
    // The +1 copies the end mark too. The unlink() after it removes a socket file left at this
    // path, on which bind() would fail with EADDRINUSE.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ::unlink(socketPath.c_str());
    // SOCK_SEQPACKET keeps message borders, so one recv() gets one request or one report, as a
    // hidraw read or write would.
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || stopFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        error = lastError();
        unplug();
        return false;
    }
    // Set only once the socket is bound and listening, since unplug() removes whatever file this
    // names.
    socketPath_ = socketPath;
    meter_->start(std::move(source));
    // Started last, because serve() reads the descriptors without a lock.
    thread_ = std::thread([this] { serve(); });
    return true;
}

void HidCableSimulator::unplug()
{
    // The eventfd stays readable once written, so the thread finds the stop at its next poll()
    // even if it is busy now.
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(stopFd_, &one, sizeof one);
    }
    // The thread must have ended before the meter and the descriptors go: it still uses them, and
    // a closed number could be given to another file.
    if (thread_.joinable())
        thread_.join();
    if (meter_)
        meter_->hangUp();
    meter_.reset();
    if (!socketPath_.empty())
        ::unlink(socketPath_.c_str());
    socketPath_.clear();
    for (int* fd : {&dataFd_, &controlFd_, &listenFd_, &lineFd_, &stopFd_})
        closeFd(*fd);
}

std::vector<HidReport> HidCableSimulator::featureReports() const
{
    std::lock_guard lock(mutex_);
    return features_;
}

void HidCableSimulator::serve()
{
    for (;;) {
        // Built afresh each round, since the handlers open and close descriptors. Entries at -1
        // are ignored by poll() and come back with no events.
        std::array<pollfd, 5> fds{{{stopFd_, POLLIN, 0},
                                   {listenFd_, POLLIN, 0},
                                   {controlFd_, POLLIN, 0},
                                   {dataFd_, POLLIN, 0},
                                   {lineFd_, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        // A connection taken may reuse the number of one closed: poll afresh.
        if (fds[1].revents & POLLIN) {
            accept();
            continue;
        }
        // A hang-up is let through as well as data: the recv() in answer() or fromHost() then
        // returns 0 and the connection is closed.
        if (fds[2].revents)
            answer();
        if (fds[3].revents)
            fromHost();
        if (fds[4].revents & POLLIN)
            fromMeter();
    }
}

void HidCableSimulator::accept()
{
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // The library sends its role at once; wait for it, briefly.
    pollfd waitRole{fd, POLLIN, 0};
    char role = 0;
    // For up to 2000 ms the thread serves nothing else; a connection that stays silent or closes
    // is dropped.
    if (::poll(&waitRole, 1, 2000) <= 0 || ::recv(fd, &role, 1, 0) != 1) {
        ::close(fd);
        return;
    }
    // Any role byte but ControlRole counts as the data connection. A new connection replaces the
    // earlier one of its role, so the last open wins.
    int& slot = role == FakeHidrawWire::ControlRole ? controlFd_ : dataFd_;
    closeFd(slot);
    slot = fd;
}

void HidCableSimulator::answer()
{
    std::array<std::uint8_t, FakeHidrawWire::MaxMessage> message{};
    const ssize_t got = ::recv(controlFd_, message.data(), message.size(), MSG_DONTWAIT);
    // A wake-up without a message leaves the connection open; only an end or a real error closes
    // it.
    if (got < 0 && errno == EAGAIN)
        return;
    if (got <= 0) {
        closeFd(controlFd_);
        return;
    }
    switch (message[0]) {
    case FakeHidrawWire::AskInfo: {
        hidraw_devinfo info{};
        info.bustype = BUS_USB;
        // The kernel's field is signed 16 bits: 0xE008 is stored as -8184, and the reader gets the
        // id back by casting to unsigned.
        info.vendor = std::int16_t(id_.vendor);
        info.product = std::int16_t(id_.product);
        ::send(controlFd_, &info, sizeof info, MSG_NOSIGNAL);
        break;
    }
    case FakeHidrawWire::AskName:
        ::send(controlFd_, SimulatedName, std::strlen(SimulatedName), MSG_NOSIGNAL);
        break;
    case FakeHidrawWire::SetFeature: {
        // Byte 0 is the request, so the report starts at 1. Done is sent after the line was
        // handled, so the program goes on only then.
        setFeature(HidReport(message.begin() + 1, message.begin() + got));
        const std::uint8_t done = FakeHidrawWire::Done;
        ::send(controlFd_, &done, 1, MSG_NOSIGNAL);
        break;
    }
    case FakeHidrawWire::GetFeature: {
        HidReport report{got > 1 ? message[1] : std::uint8_t(0)};
        {
            std::lock_guard lock(mutex_);
            // No early exit: the last report set with this id wins. If none was set, the answer is
            // the id byte alone.
            for (const HidReport& set : features_) {
                if (!set.empty() && set[0] == report[0])
                    report = set;
            }
        }
        ::send(controlFd_, report.data(), report.size(), MSG_NOSIGNAL);
        break;
    }
    default:
        break;
    }
}

void HidCableSimulator::setFeature(const HidReport& report)
{
    {
        // The lock covers only the list, which featureReports() may copy from another thread.
        // Every report is recorded, also one that changes no line setting below.
        std::lock_guard lock(mutex_);
        features_.push_back(report);
    }
    LineSettings line;
    if (bridge_ == HidBridge::Ch9325 && report.size() >= 3 && report[0] == 0) {
        // Low byte first: 0x60 0x09 is 0x0960, 2400 baud.
        line.baud = report[1] | (report[2] << 8);
    } else if (bridge_ == HidBridge::Cp2110 && report.size() >= 9 &&
               report[0] == Cp2110UartConfig) {
        // High byte first: 00 00 25 80 is 9600 baud. The top byte is widened to unsigned before
        // the shift, as 0x80 or more would not fit a signed int.
        line.baud = std::int32_t((std::uint32_t(report[1]) << 24) | (report[2] << 16) |
                                 (report[3] << 8) | report[4]);
        line.parity = report[5] == 1 ? Parity::Even : report[5] == 2 ? Parity::Odd : Parity::None;
        // Codes 0 to 3 mean 5 to 8 data bits, so 2 gives 7; a larger code counts as 3.
        line.dataBits = std::uint8_t(5 + std::min<int>(report[7], 3));
        line.stopBits = report[8] ? 2 : 1;
        dataBits_ = line.dataBits;
    } else {
        return;
    }
    termios settings{};
    // If makeMeterLine() refuses the settings, the terminal and cableBaud_ keep their earlier
    // speed.
    if (::tcgetattr(lineFd_, &settings) == 0 && makeMeterLine(settings, line)) {
        ::tcsetattr(lineFd_, TCSANOW, &settings);
        cableBaud_ = line.baud;
    }
}

void HidCableSimulator::fromHost()
{
    std::array<std::uint8_t, 128> report{};
    const ssize_t got = ::recv(dataFd_, report.data(), report.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EAGAIN)
        return;
    if (got <= 0) {
        closeFd(dataFd_);
        return;
    }
    // The report as written: a CH9325's with report id 0 in front of its count.
    const std::size_t countAt = bridge_ == HidBridge::Ch9325 ? 1 : 0;
    if (std::size_t(got) <= countAt)
        return;
    // The count byte is held to what really arrived: 00 09 41 42 from a CH9325 claims nine bytes,
    // but got is 4, so two are written.
    const std::size_t count =
        std::min<std::size_t>(report[countAt], std::size_t(got) - countAt - 1);
    (void)::write(lineFd_, report.data() + countAt + 1, count);
}

void HidCableSimulator::fromMeter()
{
    // The most meter bytes one report carries beside its count byte; what is left on the line
    // wakes the next poll().
    const std::size_t perReport = bridge_ == HidBridge::Ch9325 ? 7 : 63;
    std::array<std::uint8_t, 64> bytes{};
    const ssize_t got = ::read(lineFd_, bytes.data(), perReport);
    // The check comes after the read, so the line is emptied even with no program connected and
    // poll() does not keep waking for old bytes.
    if (got <= 0 || dataFd_ < 0)
        return; // no program holds the cable: what the meter sends is lost
    HidReport report;
    if (bridge_ == HidBridge::Ch9325) {
        report.assign(8, 0);
        // The count sits in the low bits: five bytes give 0xF5. The report is always 8 bytes long,
        // its unused end zero.
        report[0] = std::uint8_t(Ch9325CountMark | got);
        std::copy_n(bytes.begin(), got, report.begin() + 1);
    } else {
        // A CP2110 at 7 data bits leaves the parity out of the character.
        if (dataBits_ == 7) {
            for (std::uint8_t& byte : bytes)
                byte &= 0x7F;
        }
        // Here the count is the plain first byte and the report has no padding: ten bytes make an
        // 11-byte report. If the program's socket is full, the send below drops the report and
        // does not hold up the thread.
        report.push_back(std::uint8_t(got));
        report.insert(report.end(), bytes.begin(), bytes.begin() + got);
    }
    ::send(dataFd_, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}
