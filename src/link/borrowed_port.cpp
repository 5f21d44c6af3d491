#include "link/borrowed_port.h"

#include "link/meter_line.h"

#include <cerrno>
#include <tuple>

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

// A modem line's error: the errno above two bits that say which line and which way.
class ModemLineCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "modem line"; }
    std::string message(int value) const override
    {
        const bool rts = (value & 1) != 0;
        const bool raise = (value & 2) != 0;
        return std::string("cannot ") + (raise ? "raise " : "lower ") + (rts ? "RTS" : "DTR") +
               ": " + std::generic_category().message(value >> 2);
    }
};

const std::error_category& modemLineCategory()
{
    static const ModemLineCategory category;
    return category;
}

} // namespace

std::error_code modemLineError(ModemLine line, bool raise, int systemError)
{
    // A failure that gave no reason is still a failure.
    const int reason = systemError != 0 ? systemError : EIO;
    return {reason << 2 | (raise ? 2 : 0) | (line == ModemLine::Rts ? 1 : 0), modemLineCategory()};
}

int modemLineSystemError(const std::error_code& error)
{
    return error.category() == modemLineCategory() ? error.value() >> 2 : 0;
}

int BorrowedPort::modemControl(int fd, unsigned long request, int* bits) const
{
    return modemControl_ ? modemControl_(fd, request, bits) : ::ioctl(fd, request, bits);
}

bool BorrowedPort::open(const std::string& path, const Manner& manner, std::error_code& error)
{
    giveBack();
    error.clear();
    // Never another speed in its place: the meter would be heard as noise.
    if (speedForBaud(manner.line.baud) == B0) {
        error = std::error_code(EINVAL, std::generic_category());
        return false;
    }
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
    modemControl_ = manner.modemControl;
    modemKnown_ = modemControl(fd, TIOCMGET, &modemFound_) == 0;
    discardUnread_ = manner.discardUnread;
    fd_.store(fd, std::memory_order_release);

    termios line = found;
    (void)makeMeterLine(line, manner.line, manner.markErrors); // its speed is known: checked above
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        error = lastError();
        giveBack();
        return false;
    }
    // No handshake, but an opto-isolated cable may draw its power from the lines:
    // each is held at the level the family's cable needs, or the open fails. A
    // device without modem lines (a pseudo-terminal) has nothing to hold.
    if (modemKnown_) {
        for (const auto& [which, bit, raise] :
             {std::tuple{ModemLine::Dtr, TIOCM_DTR, manner.line.dtr},
              std::tuple{ModemLine::Rts, TIOCM_RTS, manner.line.rts}}) {
            int bits = bit;
            if (modemControl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
                error = modemLineError(which, raise, errno);
                giveBack();
                return false;
            }
        }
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
            (void)modemControl(fd, TIOCMBIS, &raise);
        if (lower)
            (void)modemControl(fd, TIOCMBIC, &lower);
    }
    // The exclusive flag outlives our descriptor while anyone else holds the
    // device; cleared so that the next open is not refused.
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);
}
