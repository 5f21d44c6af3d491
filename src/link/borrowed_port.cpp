#include "link/borrowed_port.h"

#include "link/meter_line.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Closes a descriptor nothing of which was changed yet, keeping `error`.
bool refuse(int fd, std::error_code& error, std::error_code why)
{
    error = why;
    ::close(fd);
    return false;
}

} // namespace

bool BorrowedPort::open(const std::string& path, const Manner& manner, std::error_code& error)
{
    giveBack();
    error.clear();
    // Non-blocking so that a modem-control wait cannot hang the open; reads use poll().
    const int fd = ::open(path.c_str(), (manner.writable ? O_RDWR : O_RDONLY) | O_NOCTTY |
                                            O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    // Checked before changing anything: a terminal or a file given by mistake is
    // left exactly as it was.
    termios found{};
    if (!::isatty(fd) || ::tcgetattr(fd, &found) != 0)
        return refuse(fd, error, std::error_code(ENOTTY, std::generic_category()));
    if (manner.mayTake && !manner.mayTake())
        return refuse(fd, error, std::error_code(EBUSY, std::generic_category()));
    // Another program holding the port keeps us out. TIOCEXCL alone does not stop
    // a privileged process, the advisory lock stops every well-behaved one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return refuse(fd, error,
                      errno == EWOULDBLOCK ? std::error_code(EBUSY, std::generic_category())
                                           : lastError());
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
        return refuse(fd, error, lastError());

    // From here on the device is ours, and given back as found however this ends.
    found_ = found;
    modemKnown_ = ::ioctl(fd, TIOCMGET, &modemFound_) == 0;
    discardUnread_ = manner.discardUnread;
    fd_.store(fd, std::memory_order_release);

    termios line = found;
    makeMeterLine(line, manner.line, manner.markErrors);
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        error = lastError();
        giveBack();
        return false;
    }
    // No handshake, but an opto-isolated cable may draw its power from the lines:
    // each is held at the level the family's cable needs.
    if (modemKnown_) {
        int raise = (manner.line.dtr ? TIOCM_DTR : 0) | (manner.line.rts ? TIOCM_RTS : 0);
        int lower = (manner.line.dtr ? 0 : TIOCM_DTR) | (manner.line.rts ? 0 : TIOCM_RTS);
        if (raise != 0)
            (void)::ioctl(fd, TIOCMBIS, &raise);
        if (lower != 0)
            (void)::ioctl(fd, TIOCMBIC, &lower);
    }
    if (discardUnread_)
        (void)::tcflush(fd, TCIOFLUSH);
    return true;
}

void BorrowedPort::giveBack()
{
    const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0)
        return;
    if (discardUnread_)
        (void)::tcflush(fd, TCIOFLUSH);
    (void)::tcsetattr(fd, TCSANOW, &found_);
    if (modemKnown_) {
        int raise = modemFound_ & (TIOCM_DTR | TIOCM_RTS);
        int lower = ~modemFound_ & (TIOCM_DTR | TIOCM_RTS);
        if (raise)
            (void)::ioctl(fd, TIOCMBIS, &raise);
        if (lower)
            (void)::ioctl(fd, TIOCMBIC, &lower);
    }
    // The exclusive flag outlives our descriptor while anyone else holds the
    // device; cleared so that the next open is not refused.
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);
}
