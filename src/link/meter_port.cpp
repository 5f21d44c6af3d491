/*
 * Wraps a transport in waits that another thread can end. Two eventfds sit beside the transport's
 * descriptor: the wake one stays signalled until clearWake(), while a nudge is used up by the
 * sleep it ends. Both outlive closing and reopening, so a wake sent between two connections still
 * counts. Reads and waits that find the line gone leave the reason in lineLostReason_ for the
 * caller.
 */
#include "link/meter_port.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Must be called before anything else can overwrite errno.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

MeterPort::~MeterPort()
{
    closePort();
    for (std::atomic<int>* fd : {&wakeFd_, &nudgeFd_}) {
        if (const int eventFd = fd->exchange(-1); eventFd >= 0)
            ::close(eventFd);
    }
}

bool MeterPort::ensureWakeFd(std::error_code& error)
{
    for (std::atomic<int>* fd : {&wakeFd_, &nudgeFd_}) {
        // An eventfd from an earlier open is kept along with its count, so a wake already sent is
        // not lost on reopening.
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

bool MeterPort::openPort(const std::string& name, std::error_code& error)
{
    closePort();
    error.clear();
    if (!ensureWakeFd(error))
        return false;
    transport_ = makeTransport(name);
    MeterTransport::Manner manner;
    manner.line = line_;
    manner.writable = writable_;
    manner.discardUnread = true;
    if (!transport_->open(manner, error))
        return false;
    // Cleared only on success: a failed reopening keeps the reason the line was lost.
    lineLostReason_.clear();
    early_.reset();
    open_.store(true, std::memory_order_release);
    return true;
}

bool MeterPort::awaitConnected()
{
    // Each pass waits for the descriptor to become ready and then lets the transport advance its
    // connection. A device that is not connecting skips the loop, and the answer is simply whether
    // the transport is open.
    while (transport_ && transport_->connecting()) {
        switch (waitReadable(-1)) {
        case Wait::Woken:
        case Wait::HungUp:
            return false;
        case Wait::TimedOut:
        case Wait::Readable:
            break;
        }
        // No meter byte comes while connecting: the read only settles it.
        std::uint8_t none = 0;
        if (transport_->read(&none, 0) < 0) {
            hungUp(transport_->lostReason());
            return false;
        }
    }
    return transport_ && transport_->isOpen();
}

void MeterPort::closePort()
{
    open_.store(false, std::memory_order_release);
    // The transport object is kept after closing, so reopenName() and lineNote() can still answer
    // until the next openPort() replaces it.
    if (transport_)
        transport_->close();
    early_.reset();
}

long MeterPort::hungUp(const std::string& reason)
{
    lineLostReason_ = reason;
    return -1;
}

MeterPort::Wait MeterPort::waitReadable(int timeoutMs)
{
    const int fd = transport_ ? transport_->fd() : -1;
    // With no descriptor to poll, a wake still takes precedence over the lost line, so the caller
    // can tell a stop from a hang-up.
    if (fd < 0)
        return isWoken() ? Wait::Woken : Wait::HungUp;
    // This byte has already left the device, so poll() would not report it and could sleep
    // although there is something to read.
    if (early_)
        return Wait::Readable;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_.load(std::memory_order_acquire), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            hungUp(std::error_code(errno, std::generic_category()).message());
            return Wait::HungUp;
        }
        // Tested before the line's own events, so that a steady flow of bytes cannot hold up a
        // stop.
        if (fds[1].revents & POLLIN)
            return Wait::Woken;
        if (ready == 0)
            return Wait::TimedOut;
        // Bytes still waiting are read first; the hang-up shows in the read after them.
        if (fds[0].revents & POLLIN)
            return Wait::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The transport knows why ("the cable was unplugged", the system's words);
            // a byte that slipped in meanwhile is kept for the next read.
            std::uint8_t byte = 0;
            const long got = transport_->read(&byte, 1);
            if (got > 0) {
                early_ = byte;
                return Wait::Readable;
            }
            // A read that returns 0, or fails without giving a reason, falls back to the general
            // wording.
            hungUp(got < 0 && !transport_->lostReason().empty() ? transport_->lostReason()
                                                                : "the line hung up");
            return Wait::HungUp;
        }
        return Wait::Readable;
    }
}

long MeterPort::readAvailable(std::uint8_t* buffer, std::size_t n)
{
    if (!transport_ || transport_->fd() < 0)
        return hungUp("the line hung up");
    long taken = 0;
    // The kept byte goes in front of newer ones: with 10 more bytes waiting and room for 64, the
    // result is 11.
    if (early_ && n > 0) {
        *buffer++ = *early_;
        early_.reset();
        --n;
        taken = 1;
    }
    const long got = transport_->read(buffer, n);
    // If the line fails after the kept byte was delivered, 1 is returned and the loss is left for
    // a later read to report.
    if (got < 0)
        return taken > 0 ? taken : hungUp(transport_->lostReason());
    return taken + got;
}

bool MeterPort::writeAll(std::span<const std::uint8_t> bytes)
{
    return transport_ && transport_->write(bytes);
}

bool MeterPort::sleepUnlessWoken(int ms)
{
    pollfd wake{wakeFd_.load(std::memory_order_acquire), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wake, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        // Only a full timeout counts as having slept; a wake or a poll error gives false.
        return ready == 0;
    }
}

void MeterPort::nudge()
{
    // Before the first openPort() there is no eventfd, and the call does nothing.
    if (const int nudgeFd = nudgeFd_.load(std::memory_order_acquire); nudgeFd >= 0) {
        const std::uint64_t one = 1;
        (void)::write(nudgeFd, &one, sizeof one);
    }
}

bool MeterPort::sleepUntilNudged()
{
    pollfd fds[2] = {{nudgeFd_.load(std::memory_order_acquire), POLLIN, 0},
                     {wakeFd_.load(std::memory_order_acquire), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // A wake wins over a nudge and leaves the nudge's count unread for a later sleep.
        if (ready < 0 || (fds[1].revents & POLLIN))
            return false;
        // Reading resets the counter to zero, so several nudges sent before this point end one
        // sleep, not several.
        std::uint64_t count = 0;
        (void)::read(fds[0].fd, &count, sizeof count);
        return true;
    }
}

void MeterPort::wake()
{
    if (const int wakeFd = wakeFd_.load(std::memory_order_acquire); wakeFd >= 0) {
        const std::uint64_t one = 1;
        (void)::write(wakeFd, &one, sizeof one);
    }
}

void MeterPort::clearWake()
{
    if (const int wakeFd = wakeFd_.load(std::memory_order_acquire); wakeFd >= 0) {
        // One read takes the whole count, however many times wake() was called.
        std::uint64_t count = 0;
        (void)::read(wakeFd, &count, sizeof count);
    }
}

bool MeterPort::isWoken() const
{
    pollfd wake{wakeFd_.load(std::memory_order_acquire), POLLIN, 0};
    // The zero timeout only looks, and the count is not read, so the port stays woken.
    return wake.fd >= 0 && ::poll(&wake, 1, 0) > 0;
}
