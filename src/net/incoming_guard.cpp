#include "net/incoming_guard.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>

namespace {

// A read that lasts longer than this is checked, and again after as long.
constexpr std::chrono::milliseconds CheckEvery{5};

} // namespace

IncomingGuard::IncomingGuard() : thread_([this] { watch(); }) {}

IncomingGuard::~IncomingGuard()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void IncomingGuard::arm(int socket, std::uint64_t limit)
{
    {
        std::lock_guard lock(mutex_);
        socket_ = socket;
        limit_ = limit;
        armed_ = true;
    }
    changed_.notify_all();
}

void IncomingGuard::disarm()
{
    std::lock_guard lock(mutex_);
    armed_ = false;
}

bool IncomingGuard::tripped() const
{
    std::lock_guard lock(mutex_);
    return tripped_;
}

std::uint64_t IncomingGuard::bytesReceived(int socket)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0; // an old kernel: no count
    return info.tcpi_bytes_received;
}

void IncomingGuard::watch()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || armed_; });
        if (quit_)
            return;
        // Armed: let the read run a moment, then look.
        changed_.wait_for(lock, CheckEvery, [this] { return quit_; });
        if (quit_)
            return;
        if (armed_ && !tripped_ && bytesReceived(socket_) > limit_) {
            tripped_ = true;
            // The descriptor stays open (the library owns it); its reads fail.
            ::shutdown(socket_, SHUT_RDWR);
        }
    }
}
