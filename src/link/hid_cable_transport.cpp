/*
 * Gives a hidraw node the behaviour of a serial port. open() finds the node, locks it, checks the
 * bridge, sets the line and only then publishes the descriptor in fd_; read() and write() turn
 * reports into bytes and back. Bytes that a caller had no room for wait in pending_. Once read()
 * meets a loss, lost_ stays set and writes fail until the next successful open().
 */
#include "link/hid_cable_transport.h"

#include "core/ports/hid_cable_reports.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for the largest report either bridge sends, report id included.
constexpr std::size_t MaxReportSize = 64;
constexpr const char* Unplugged = "the cable was unplugged";
constexpr const char* ServiceGroup = "plugdev";

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

HidCableTransport::HidCableTransport(std::string port, std::string classDir)
    : port_(std::move(port)), classDir_(std::move(classDir))
{
}

HidCableTransport::~HidCableTransport()
{
    close();
}

bool HidCableTransport::identify(int fd, std::error_code& error)
{
    hidraw_devinfo info{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) != 0) {
        error = lastError();
        return false;
    }
    // The kernel gives both ids as signed 16-bit numbers: 0xE008 arrives as -8184 and needs the
    // cast to match a known id.
    const UsbId id{std::uint16_t(info.vendor), std::uint16_t(info.product)};
    const std::optional<HidBridge> bridge = hidBridgeFor(id);
    // Another HID device (a keyboard, a UPS) is no serial port: never touch it.
    if (info.bustype != BUS_USB || !bridge) {
        // describeHidOpenError() turns this code into "is not a HID serial cable".
        error = {ENOTTY, std::generic_category()};
        return false;
    }
    id_ = id;
    bridge_ = *bridge;
    return true;
}

bool HidCableTransport::setLine(int fd, const LineSettings& line, std::error_code& error)
{
    // Each report is copied because the ioctl takes a writable buffer. Its length is part of the
    // request number, so HIDIOCSFEATURE is built anew for each. A failure midway leaves the
    // earlier reports in force on the cable.
    for (HidReport report : lineFeatureReports(bridge_, line)) {
        if (::ioctl(fd, HIDIOCSFEATURE(report.size()), report.data()) < 0) {
            error = lastError();
            return false;
        }
    }
    std::string note;
    if (!bridgeSetsCharacter(bridge_, line))
        note = "the HID cable cannot set parity: it reads 8N1 and bit 7 is cleared";
    // Both notes can apply at once and are then joined by "; ".
    if (line.dtr || line.rts)
        note += (note.empty() ? "" : "; ") + std::string("the HID cable has no DTR or RTS line");
    lineNote_ = note;
    return true;
}

void HidCableTransport::drain(int fd)
{
    // Relies on O_NONBLOCK: the loop ends when read() answers EAGAIN, while a blocking descriptor
    // would wait here for the next report. An error also ends it and is left for the next read()
    // to meet.
    std::array<std::uint8_t, MaxReportSize> report{};
    while (::read(fd, report.data(), report.size()) > 0) {
    }
}

bool HidCableTransport::open(const Manner& manner, std::error_code& error)
{
    // The old descriptor must go first: flock() locks belong to each open of the file, so this
    // object's own earlier lock would make the new one fail as busy.
    close();
    // Needed below, where an error still empty after identify() means that mayTake() refused.
    error.clear();
    const std::string device = hidCableDevicePath(port_, classDir_);
    if (device.empty()) {
        error = {ENOENT, std::generic_category()};
        return false;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    // Held as a tty is held: one program at a time, by the same lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is reported as EBUSY, the code describeHidOpenError() has a text
        // for.
        error = {errno == EWOULDBLOCK ? EBUSY : errno, std::generic_category()};
        ::close(fd);
        return false;
    }
    // mayTake() is asked only once the node is known to be a cable and the lock is held. A refusal
    // sets no error itself, so it becomes EBUSY.
    if (!identify(fd, error) || (manner.mayTake && !manner.mayTake())) {
        if (!error)
            error = {EBUSY, std::generic_category()};
        ::close(fd);
        return false;
    }
    // Comes after every check, so a device that is foreign, locked or refused gets no feature
    // report.
    if (!setLine(fd, manner.line, error)) {
        ::close(fd);
        return false;
    }
    // Done after the line is set, so that reports received at the former speed are thrown away
    // too.
    if (manner.discardUnread)
        drain(fd);
    // "/dev/hidraw3" gives "hidraw3", the name sysfs lists. If the lookup finds no cable, the open
    // still succeeds and stableName_ stays empty.
    const std::string node = device.substr(device.rfind('/') + 1);
    const std::optional<HidCableIdentity> cable = hidCableAt(node, classDir_);
    stableName_ = cable ? hidCableStableName(*cable) : std::string();
    dataBits_ = manner.line.dataBits;
    writable_ = manner.writable && !manner.listenOnly;
    lost_ = false;
    pending_.clear();
    lostReason_.clear();
    // Stored last, with release: a thread that loads this descriptor with acquire also sees
    // bridge_, dataBits_ and the other fields set above.
    fd_.store(fd, std::memory_order_release);
    return true;
}

void HidCableTransport::close()
{
    // The exchange lets only one caller get the descriptor, so it is closed once; closing also
    // gives up the lock. lostReason_ is kept, so it can still be asked for afterwards.
    if (const int fd = fd_.exchange(-1); fd >= 0)
        ::close(fd);
    pending_.clear();
}

long HidCableTransport::lost(const std::string& reason)
{
    lost_ = true;
    lostReason_ = reason;
    return -1;
}

long HidCableTransport::read(std::uint8_t* buffer, std::size_t n)
{
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0)
        return -1;
    std::string lostNow;
    // One report a read(2); another is read only when all it may carry fits, so
    // that little waits here while the descriptor polls quiet (a caller that
    // asks for less than a report gets the rest at its next read).
    const std::size_t mostPerReport = hidReportSize(bridge_) - 1;
    // With 7 bytes at most per report and n of 16, reading goes on while 9 or fewer are pending
    // and stops at 10. An empty pending_ always permits one report, even when n is smaller than
    // that.
    while (!lost_ && lostNow.empty() && n > 0 &&
           (pending_.empty() || pending_.size() + mostPerReport <= n)) {
        std::array<std::uint8_t, MaxReportSize> report{};
        const ssize_t got = ::read(fd, report.data(), report.size());
        if (got > 0) {
            const std::vector<std::uint8_t> bytes =
                unpackInputReport(bridge_, std::span(report.data(), std::size_t(got)), dataBits_);
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            // A report that unpacks to nothing leaves pending_ as it was, so the loop simply tries
            // the next one.
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        // hidraw answers EIO (ENODEV) once the device is gone; a closed end reads 0.
        const bool gone = got == 0 || errno == EIO || errno == ENODEV || errno == ENXIO;
        lostNow = gone ? Unplugged : lastError().message();
    }
    // What does not fit stays in pending_ in its order, ahead of the reports read later.
    const std::size_t count = std::min(n, pending_.size());
    if (count > 0) {
        std::copy_n(pending_.begin(), count, buffer);
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
    }
    // Recorded even when this call still returns bytes. Later calls read no more reports, empty
    // pending_ first and then return -1.
    if (!lostNow.empty()) {
        lost_ = true;
        lostReason_ = lostNow;
    }
    // The bytes that came before the loss are handed out first.
    if (count > 0)
        return long(count);
    // 0 means that nothing has arrived yet, -1 that the cable is gone or failed.
    return lost_ ? lost(lostReason_) : 0;
}

bool HidCableTransport::write(std::span<const std::uint8_t> bytes)
{
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0 || !writable_ || lost_)
        return false;
    // Reports go out one by one, so false can also mean that the first ones were sent and a later
    // one was not.
    for (const HidReport& report : packOutputReports(bridge_, bytes)) {
        ssize_t put = -1;
        do {
            put = ::write(fd, report.data(), report.size());
        } while (put < 0 && errno == EINTR);
        // A report counts only when taken whole. Only EINTR is tried again; EAGAIN from the
        // non-blocking descriptor fails the write.
        if (put != ssize_t(report.size()))
            return false;
    }
    return true;
}

std::string HidCableTransport::viaText() const
{
    return hidCableViaText(id_);
}

std::string HidCableTransport::reopenName() const
{
    // Preferred because the node number may change at a replug. Without it, before the first open
    // for instance, the name falls back to the stable form of the given port, or to the port
    // itself.
    if (!stableName_.empty())
        return stableName_;
    const std::string asGiven = hidStableNameOf(port_);
    return asGiven.empty() ? port_ : asGiven;
}

std::unique_ptr<MeterTransport> makeHidCableTransport(const std::string& port)
{
    return std::make_unique<HidCableTransport>(port);
}

std::string describeHidOpenError(const std::error_code& error, const std::string& port)
{
    // Looked up again in the default class folder, so the answer can differ from what open()
    // found.
    const std::string device = hidCableDevicePath(port);
    const std::string stableName = hidStableNameOf(port);
    const std::string shown = !device.empty() ? device : !stableName.empty() ? stableName : port;
    switch (error.value()) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        // Only a name that is no node name can give an empty path here; a missing "hidraw3" still
        // has one and gets the second text.
        if (device.empty())
            return "No HID serial cable named " + shown + " is plugged in.";
        return "There is no such device: " + shown + ".";
    case EACCES:
    case EPERM: {
        // Stays "root" when the node cannot be examined or its owner has no account name.
        std::string owner = "root";
        struct stat st {};
        if (::stat(device.c_str(), &st) == 0) {
            if (const passwd* user = ::getpwuid(st.st_uid); user && user->pw_name)
                owner = user->pw_name;
        }
        return "permission denied: " + shown + " belongs to " + owner +
               ": reconnect the cable after installing, or add yourself to " + ServiceGroup +
               " (the udev rule " + HidCableUdevRule + " grants access)";
    }
    case ENOTTY:
        return shown + " is not a HID serial cable (known: 1a86:e008, 04fa:2490, 10c4:ea80).";
    // Reached both when the lock is held by another program and when mayTake() said no.
    case EBUSY:
        return "The device " + shown + " is busy: another program is using it.";
    default:
        return shown + ": " + error.message() + ".";
    }
}
