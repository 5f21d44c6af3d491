/*
 * Queues closures under a mutex and uses a non-blocking eventfd to make the owning thread's event
 * loop run them.
 */
#include "link/mailbox.h"

#include <QSocketNotifier>

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

Mailbox::Mailbox(QObject* parent) : QObject(parent)
{
    eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd_ < 0)
        throw std::runtime_error("no eventfd for the worker threads' hand-over");
    notifier_ = new QSocketNotifier(eventFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Mailbox::deliver);
}

Mailbox::~Mailbox()
{
    delete notifier_;
    ::close(eventFd_);
}

void Mailbox::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    (void)::write(eventFd_, &one, sizeof one);
}

void Mailbox::deliver()
{
    // Resetting the counter before taking the queue means a post landing in between leaves the
    // descriptor readable and costs at most an empty pass; in the other order its work could be
    // left waiting.
    std::uint64_t count = 0;
    (void)::read(eventFd_, &count, sizeof count);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(pending_);
    }
    // Run outside the lock, so an item may itself call post().
    for (auto& item : work)
        item();
}
