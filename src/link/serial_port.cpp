#include "link/serial_port.h"

#include "core/ports/port_report.h"
#include "core/system/byte_path.h"

#include <cerrno>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

SerialPort::~SerialPort()
{
    closePort();
    for (std::atomic<int>* fd : {&wakeFd_, &nudgeFd_}) {
        if (const int eventFd = fd->exchange(-1); eventFd >= 0)
            ::close(eventFd);
    }
}

bool SerialPort::ensureWakeFd(std::error_code& error)
{
    for (std::atomic<int>* fd : {&wakeFd_, &nudgeFd_}) {
        if (fd->load(std::memory_order_acquire) >= 0)
            continue;
        const int eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (eventFd < 0) {
            error = lastError();
            return false;
        }
        fd->store(eventFd, std::memory_order_release);
    }
    return true;
}

bool SerialPort::openPort(const std::string& path, std::error_code& error)
{
    closePort();
    error.clear();
    if (!ensureWakeFd(error))
        return false;
    const BorrowedPort::Manner manner{.discardUnread = true,
                                      .mayTake = {},
                                      .line = line_,
                                      .markErrors = false,
                                      .writable = writable_,
                                      .modemControl = {}};
    if (!device_.open(path, manner, error))
        return false;
    lineLostReason_.clear();
    return true;
}

long SerialPort::hungUp(const std::string& reason)
{
    lineLostReason_ = reason;
    return -1;
}

SerialPort::Wait SerialPort::waitReadable(int timeoutMs)
{
    const int fd = device_.fd();
    if (fd < 0)
        return isWoken() ? Wait::Woken : Wait::HungUp;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_.load(std::memory_order_acquire), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            hungUp(std::error_code(errno, std::generic_category()).message());
            return Wait::HungUp;
        }
        if (fds[1].revents & POLLIN)
            return Wait::Woken;
        if (ready == 0)
            return Wait::TimedOut;
        // Bytes still waiting are read first; the hang-up shows in the read after them.
        if (fds[0].revents & POLLIN)
            return Wait::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp("the line hung up");
            return Wait::HungUp;
        }
        return Wait::Readable;
    }
}

long SerialPort::readAvailable(std::uint8_t* buffer, std::size_t n)
{
    const int fd = device_.fd();
    if (fd < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got > 0)
            return static_cast<long>(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        // A tty reads 0 after a hang-up; EIO and ENXIO when the device is gone.
        return hungUp(got == 0 ? std::string("the line hung up")
                               : std::error_code(errno, std::generic_category()).message());
    }
}

bool SerialPort::writeAll(std::span<const std::uint8_t> bytes)
{
    const int fd = device_.fd();
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes = bytes.subspan(std::size_t(put));
    }
    return fd >= 0;
}

bool SerialPort::sleepUnlessWoken(int ms)
{
    pollfd wake{wakeFd_.load(std::memory_order_acquire), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wake, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready == 0;
    }
}

void SerialPort::nudge()
{
    if (const int nudgeFd = nudgeFd_.load(std::memory_order_acquire); nudgeFd >= 0) {
        const std::uint64_t one = 1;
        (void)::write(nudgeFd, &one, sizeof one);
    }
}

bool SerialPort::sleepUntilNudged()
{
    pollfd fds[2] = {{nudgeFd_.load(std::memory_order_acquire), POLLIN, 0},
                     {wakeFd_.load(std::memory_order_acquire), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[1].revents & POLLIN))
            return false;
        std::uint64_t count = 0;
        (void)::read(fds[0].fd, &count, sizeof count);
        return true;
    }
}

void SerialPort::wake()
{
    if (const int wakeFd = wakeFd_.load(std::memory_order_acquire); wakeFd >= 0) {
        const std::uint64_t one = 1;
        (void)::write(wakeFd, &one, sizeof one);
    }
}

void SerialPort::clearWake()
{
    if (const int wakeFd = wakeFd_.load(std::memory_order_acquire); wakeFd >= 0) {
        std::uint64_t count = 0;
        (void)::read(wakeFd, &count, sizeof count);
    }
}

bool SerialPort::isWoken() const
{
    pollfd wake{wakeFd_.load(std::memory_order_acquire), POLLIN, 0};
    return wake.fd >= 0 && ::poll(&wake, 1, 0) > 0;
}

std::string describeOpenError(const std::error_code& error, const std::string& path)
{
    // A file name is bytes; what is shown has the invalid ones escaped.
    const std::string shown = displayPath(QByteArray::fromStdString(path)).toStdString();
    // A modem line the cable needs: which one, which way, and the system's words.
    if (modemLineSystemError(error) != 0)
        return shown + ": " + error.message() + ".";
    switch (error.value()) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "There is no such device: " + shown + ".";
    case EACCES:
    case EPERM: {
        QString groupName;
        QString owner;
        bool groupMayOpen = true;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name && *g->gr_name)
                groupName = QString::fromLocal8Bit(g->gr_name);
            if (const passwd* user = ::getpwuid(st.st_uid); user && user->pw_name)
                owner = QString::fromLocal8Bit(user->pw_name);
            // Joining the group helps only when the group may read and write it.
            groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        return "Permission denied on " + shown + ". " +
               permissionAdvice(groupName, groupMayOpen, owner).toStdString();
    }
    case EBUSY:
        return "The device " + shown + " is busy: another program is using it.";
    case ENOTTY:
        return shown + " is not a serial port.";
    default:
        return shown + ": " + error.message() + ".";
    }
}
