#include "link/tcp_transport.h"

#include <cerrno>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct TcpTransport::Lookup {
    std::mutex mutex;
    bool done = false;
    int result = 0;
    addrinfo* addresses = nullptr;
    // Written once the lookup is done; the transport's epoll watches it.
    int doneFd = -1;

    ~Lookup()
    {
        if (addresses)
            ::freeaddrinfo(addresses);
        if (doneFd >= 0)
            ::close(doneFd);
    }
};

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::string systemWords(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

addrinfo streamHints(int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

} // namespace

bool TcpTransport::open(const Manner& manner, std::error_code& error)
{
    close();
    error.clear();
    const std::optional<NetworkPortAddress> address = parseNetworkPortAddress(name_);
    if (!address) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // The server keeps its own line; a 7-bit meter's parity bit may still come along.
    dataBits_ = manner.line.dataBits;
    lostReason_.clear();
    const int pollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (pollFd < 0) {
        error = lastError();
        return false;
    }
    pollFd_.store(pollFd, std::memory_order_release);

    // A numeric address is connected to at once: nothing to look up.
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, address->host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address->port);
        if (startConnect(&v4, sizeof v4, error))
            return true;
        close();
        return false;
    }
    if (::inet_pton(AF_INET6, address->host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(address->port);
        if (startConnect(&v6, sizeof v6, error))
            return true;
        close();
        return false;
    }

    // A name: looked up on a thread nobody joins, which drops the answer when
    // the transport is gone by then.
    auto lookup = std::make_shared<Lookup>();
    lookup->doneFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (lookup->doneFd < 0 || !watch(lookup->doneFd, EPOLLIN)) {
        error = lastError();
        close();
        return false;
    }
    try {
        std::thread([lookup, host = address->host, port = std::to_string(address->port)] {
            const addrinfo hints = streamHints(AI_NUMERICSERV | AI_ADDRCONFIG);
            addrinfo* answer = nullptr;
            const int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &answer);
            const std::lock_guard lock(lookup->mutex);
            lookup->done = true;
            lookup->result = result;
            lookup->addresses = answer;
            const std::uint64_t one = 1;
            (void)::write(lookup->doneFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error& failure) {
        error = failure.code();
        close();
        return false;
    }
    lookup_ = std::move(lookup);
    state_ = State::LookingUp;
    return true;
}

bool TcpTransport::watch(int watched, unsigned events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = watched;
    return ::epoll_ctl(fd(), EPOLL_CTL_ADD, watched, &event) == 0;
}

bool TcpTransport::startConnect(const void* address, unsigned addressLength, std::error_code& error)
{
    const auto* socketAddress = static_cast<const sockaddr*>(address);
    const int s = ::socket(socketAddress->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = lastError();
        return false;
    }
    if (::connect(s, socketAddress, addressLength) != 0 && errno != EINPROGRESS) {
        error = lastError();
        ::close(s);
        return false;
    }
    socket_ = s;
    // Writable once connected or failed; read() tells which.
    if (!watch(s, EPOLLOUT | EPOLLIN | EPOLLRDHUP)) {
        error = lastError();
        return false;
    }
    state_ = State::Connecting;
    return true;
}

void TcpTransport::close()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    nextAddress_ = nullptr;
    lookup_.reset();
    if (const int pollFd = pollFd_.exchange(-1, std::memory_order_acq_rel); pollFd >= 0)
        ::close(pollFd);
    state_ = State::Closed;
}

long TcpTransport::lost(std::string reason)
{
    lostReason_ = std::move(reason);
    return -1;
}

long TcpTransport::settleLookup()
{
    const std::lock_guard lock(lookup_->mutex);
    if (!lookup_->done)
        return 0;
    if (lookup_->result != 0)
        return lost(::gai_strerror(lookup_->result));
    (void)::epoll_ctl(fd(), EPOLL_CTL_DEL, lookup_->doneFd, nullptr);
    nextAddress_ = lookup_->addresses;
    return connectNext(systemWords(EHOSTUNREACH));
}

long TcpTransport::connectNext(const std::string& lastFailure)
{
    // A name may have several addresses (IPv6 and IPv4): each is tried in turn.
    std::string failure = lastFailure;
    while (nextAddress_) {
        const addrinfo* a = nextAddress_;
        nextAddress_ = a->ai_next;
        std::error_code error;
        if (startConnect(a->ai_addr, a->ai_addrlen, error))
            return 0;
        failure = error.message();
    }
    return lost(failure);
}

long TcpTransport::settleConnect()
{
    pollfd connecting{socket_, POLLOUT, 0};
    if (::poll(&connecting, 1, 0) <= 0)
        return 0;
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
        failure = errno;
    if (failure != 0) {
        (void)::epoll_ctl(fd(), EPOLL_CTL_DEL, socket_, nullptr);
        ::close(socket_);
        socket_ = -1;
        return connectNext(systemWords(failure));
    }
    // Connected: from now on only the meter's bytes and the end wake the reader.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket_;
    (void)::epoll_ctl(fd(), EPOLL_CTL_MOD, socket_, &event);
    state_ = State::Connected;
    return 0;
}

long TcpTransport::read(std::uint8_t* buffer, std::size_t n)
{
    switch (state_) {
    case State::Closed:
        return lost(systemWords(ENOTCONN));
    case State::LookingUp:
        return settleLookup();
    case State::Connecting:
        return settleConnect();
    case State::Connected:
        break;
    }
    if (n == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::recv(socket_, buffer, n, MSG_DONTWAIT);
        if (got > 0) {
            clearBitSevenOfSevenBitLine(std::span(buffer, std::size_t(got)), dataBits_);
            return static_cast<long>(got);
        }
        if (got == 0)
            return lost("the server closed the connection");
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return lost(systemWords(errno));
    }
}

bool TcpTransport::write(std::span<const std::uint8_t> bytes)
{
    if (state_ != State::Connected)
        return false;
    while (!bytes.empty()) {
        const ssize_t put =
            ::send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes = bytes.subspan(std::size_t(put));
    }
    return true;
}
