/*
 * Wraps an eventfd counter that one thread polls and others raise.
 */
#include "net/wake_signal.h"

#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void WakeSignal::wake()
{
    if (fd_ >= 0)
        eventfd_write(fd_, 1);
}

void WakeSignal::sleep(std::chrono::milliseconds timeout)
{
    // A negative timeout would make poll() wait forever, hence the 1 ms floor.
    pollfd wakeUp{fd_, POLLIN, 0};
    if (::poll(&wakeUp, 1, int(std::max<long long>(1, timeout.count()))) > 0)
        clear();
}

void WakeSignal::clear()
{
    // One read resets the counter, so several wakes merge into one.
    eventfd_t count;
    eventfd_read(fd_, &count);
}
