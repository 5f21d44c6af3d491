/*
 * Passes bytes both ways between the broker's socket and a socket pair whose other end the library
 * holds, with one chunk buffered per direction. attach() comes first; then the owner polls for
 * what prepare() asks and calls pump(), and flush() sends the last bytes before closing. Once the
 * relay is open, only a breach of the limits changes its state. A side that closes or fails is
 * noted in flags and error_ instead, so that bytes already received can still be delivered.
 */
#include "net/broker_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// An interrupted call counts as a full or empty socket: the next pump tries again.
bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

BrokerRelay::~BrokerRelay()
{
    if (network_ >= 0)
        ::close(network_);
    if (relayEnd_ >= 0)
        ::close(relayEnd_);
}

bool BrokerRelay::attach(int librarySocket, std::optional<std::uint32_t> largestPacket)
{
    // This duplicate keeps the broker's connection alive when dup3 below takes the library's
    // number away from it. It shares the original's non-blocking flag.
    const int network = ::fcntl(librarySocket, F_DUPFD_CLOEXEC, 0);
    if (network < 0)
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        // close() may overwrite errno, which the caller is to read.
        const int saved = errno;
        ::close(network);
        errno = saved;
        return false;
    }
    // One step: the library's number now names its end of the pair.
    if (::dup3(pair[0], librarySocket, O_CLOEXEC) < 0) {
        const int saved = errno;
        ::close(network);
        ::close(pair[0]);
        ::close(pair[1]);
        errno = saved;
        return false;
    }
    ::close(pair[0]);
    network_ = network;
    relayEnd_ = pair[1];
    // Without a bound no scanner exists, and only the total in pump() limits the broker.
    if (largestPacket)
        scanner_.emplace(*largestPacket);
    return true;
}

void BrokerRelay::prepare(pollfd& network, pollfd& relayEnd) const
{
    network = {network_, 0, 0};
    relayEnd = {relayEnd_, 0, 0};
    if (state_ == State::Connecting) {
        network.events = POLLOUT;
        return;
    }
    if (state_ != State::Open)
        return;
    // Each direction waits either to send its chunk or to read a new one, so a slow receiver holds
    // its sender back.
    if (!outgoing_.empty())
        network.events |= POLLOUT;
    else if (!libraryDone_)
        relayEnd.events |= POLLIN;
    if (!incoming_.empty())
        relayEnd.events |= POLLOUT;
    else if (!brokerDone_)
        network.events |= POLLIN;
}

BrokerRelay::State BrokerRelay::pump(std::uint64_t incomingLimit)
{
    if (state_ == State::Connecting)
        checkConnected();
    while (state_ == State::Open) {
        const bool sent = toBroker();
        const bool given = state_ == State::Open && toLibrary(incomingLimit);
        if (!sent && !given)
            break;
    }
    // The broker's end reaches the library once everything before it has.
    if (state_ == State::Open && brokerDone_ && incoming_.empty() && !endPassed_) {
        ::shutdown(relayEnd_, SHUT_WR);
        // Shuts only the writing half, and only once: what the library still writes can be read.
        endPassed_ = true;
    }
    return state_;
}

void BrokerRelay::flush()
{
    // Ten waits of 10 ms: a broker that takes nothing delays the close by about 100 ms.
    constexpr int Tries = 10;
    constexpr int WaitMs = 10;
    for (int i = 0; i < Tries && state_ == State::Open; ++i) {
        while (state_ == State::Open && toBroker()) {
        }
        // toBroker() also stops when the network is full; an empty chunk tells that the library's
        // bytes are through.
        if (outgoing_.empty())
            return; // all the library wrote is on its way
        pollfd p{network_, POLLOUT, 0};
        ::poll(&p, 1, WaitMs);
    }
}

void BrokerRelay::checkConnected()
{
    pollfd p{network_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return;
    // A finished connect makes the socket writable whether it worked or not; SO_ERROR tells which.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(network_, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error)
        fail(error);
    else if (p.revents & (POLLERR | POLLHUP))
        fail(ECONNRESET);
    else
        state_ = State::Open;
}

// What the library wrote, on to the broker. True when a byte moved.
bool BrokerRelay::toBroker()
{
    bool moved = false;
    if (outgoing_.empty() && !libraryDone_) {
        const ssize_t n = ::read(relayEnd_, outgoing_.bytes.data(), outgoing_.bytes.size());
        if (n > 0) {
            outgoing_.from = 0;
            outgoing_.to = std::size_t(n);
            moved = true;
        } else if (n == 0) {
            // Passes the library's end on as a half-close, so the broker's remaining bytes can
            // still come in.
            libraryDone_ = true;
            ::shutdown(network_, SHUT_WR);
        }
    }
    if (!outgoing_.empty()) {
        const ssize_t n = passOn(network_, outgoing_);
        if (n > 0)
            moved = true;
        else if (n < 0)
            lost(errno); // what the broker sent before still reaches the library, then the end
    }
    return moved;
}

// What the broker sent, on to the library, within the limits. True when a
// byte moved.
bool BrokerRelay::toLibrary(std::uint64_t incomingLimit)
{
    bool moved = false;
    if (incoming_.empty() && !brokerDone_) {
        // With a limit of 1000 and 990 given, room is 10 and 11 bytes are asked for: 10 pass, 11
        // cut the connection. With no room left, a single byte does.
        const std::uint64_t room = incomingLimit > given_ ? incomingLimit - given_ : 0;
        // One byte past the room, to see whether the broker sent more.
        const auto want = std::size_t(std::min<std::uint64_t>(incoming_.bytes.size(), room + 1));
        const ssize_t n = ::recv(network_, incoming_.bytes.data(), want, 0);
        if (n > 0) {
            // Checked before the chunk is marked as filled, so no byte of an offending read
            // reaches the library.
            if (std::uint64_t(n) > room ||
                (scanner_ && !scanner_->take(incoming_.bytes.data(), std::size_t(n)))) {
                cut();
                return false;
            }
            incoming_.from = 0;
            incoming_.to = std::size_t(n);
            given_ += std::uint64_t(n);
            moved = true;
        } else if (n == 0) {
            brokerDone_ = true;
        } else if (!wouldBlock(errno)) {
            lost(errno);
            brokerDone_ = true;
        }
    }
    // A failure here: the library has gone.
    if (!incoming_.empty() && passOn(relayEnd_, incoming_) > 0)
        moved = true;
    return moved;
}

ssize_t BrokerRelay::passOn(int socket, Chunk& chunk)
{
    // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that would end the
    // process.
    const ssize_t n =
        ::send(socket, chunk.bytes.data() + chunk.from, chunk.to - chunk.from, MSG_NOSIGNAL);
    if (n > 0) {
        chunk.from += std::size_t(n);
        return n;
    }
    if (n < 0 && wouldBlock(errno))
        return 0;
    // Emptying the chunk also keeps pump() from trying the same bytes again.
    chunk.from = chunk.to; // the other side has gone: nobody will take it
    return -1;
}

void BrokerRelay::fail(int error)
{
    state_ = State::Failed;
    error_ = error;
}

void BrokerRelay::lost(int error)
{
    // The first error is kept, as later ones tend to follow from it.
    if (error_ == 0)
        error_ = error;
}

void BrokerRelay::cut()
{
    state_ = State::TooMuch;
    ::shutdown(network_, SHUT_RDWR);
}
