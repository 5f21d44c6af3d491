#include "link/serial_port.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

SerialPort::~SerialPort()
{
    closePort();
}

bool SerialPort::openPort(const std::string& path, std::error_code& error)
{
    closePort();
    error.clear();

    // Non-blocking so that a modem-control wait cannot hang the open; reads use poll().
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    // Check before changing anything: a terminal or a file given by mistake must be
    // left exactly as it was.
    termios original{};
    if (!::isatty(fd) || ::tcgetattr(fd, &original) != 0) {
        error = std::error_code(ENOTTY, std::generic_category());
        ::close(fd);
        return false;
    }
    // Another program holding the port keeps us out. TIOCEXCL alone does not stop
    // a privileged process, the advisory lock stops every well-behaved one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error =
            errno == EWOULDBLOCK ? std::error_code(EBUSY, std::generic_category()) : lastError();
        ::close(fd);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = lastError();
        ::close(fd);
        return false;
    }
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = lastError();
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    wakeFd_ = wakeFd;
    original_ = original;
    restoreOnClose_ = true;

    if (!configurePort(error)) {
        closePort();
        return false;
    }
    return true;
}

bool SerialPort::configurePort(std::error_code& error)
{
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        error = lastError();
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // Reads are driven by poll(); the driver must never wait by itself.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        error = lastError();
        return false;
    }

    // The meter's optical interface needs no handshake: hold DTR and RTS inactive.
    // Not every device has modem lines (a pseudo-terminal has none); that is no failure.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &lines);

    (void)::tcflush(fd_, TCIOFLUSH);
    return true;
}

long SerialPort::readBytes(std::uint8_t* buffer, std::size_t n)
{
    if (fd_ < 0)
        return -1;
    if (n == 0)
        return 0;

    const auto start = Clock::now();
    const auto totalDeadline =
        start + std::chrono::milliseconds(totalTimeoutConstantMs + totalTimeoutPerByteMs * n);
    auto intervalDeadline = totalDeadline;
    std::size_t received = 0;

    while (received < n) {
        const int timeout = msUntil(std::min(totalDeadline, intervalDeadline));
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return received > 0 ? static_cast<long>(received) : -1;
        }
        if (fds[1].revents & POLLIN)
            break; // stop asked: hand back what arrived so far
        if (ready == 0)
            break; // a time-out
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(fd_, buffer + received, n - received);
            if (got > 0) {
                received += static_cast<std::size_t>(got);
                intervalDeadline = Clock::now() + std::chrono::milliseconds(interByteTimeoutMs);
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // End of file after a hang-up, or an error: the line is gone.
            return received > 0 ? static_cast<long>(received) : -1;
        }
        if (fds[0].revents & POLLNVAL)
            return received > 0 ? static_cast<long>(received) : -1;
    }
    return static_cast<long>(received);
}

void SerialPort::wake()
{
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(wakeFd_, &one, sizeof one);
    }
}

void SerialPort::closePort()
{
    if (fd_ >= 0) {
        // The exclusive flag outlives our descriptor while anyone else holds the
        // device; clear it so the next open is not refused.
        ::ioctl(fd_, TIOCNXCL);
        (void)::tcflush(fd_, TCIOFLUSH);
        // Leave the line as we found it, for whatever opens it next.
        if (restoreOnClose_)
            (void)::tcsetattr(fd_, TCSANOW, &original_);
        restoreOnClose_ = false;
        ::close(fd_);
        fd_ = -1;
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

std::string describeOpenError(const std::error_code& error, const std::string& path)
{
    switch (error.value()) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "There is no such device: " + path + ".";
    case EACCES:
    case EPERM: {
        std::string groupName = "dialout";
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name && *g->gr_name)
                groupName = g->gr_name;
        }
        return "Permission denied on " + path + ". Add your user to the group that owns it (" +
               groupName + ") and log in again.";
    }
    case EBUSY:
        return "The device " + path + " is busy: another program is using it.";
    case ENOTTY:
        return path + " is not a serial port.";
    default:
        return path + ": " + error.message() + ".";
    }
}
