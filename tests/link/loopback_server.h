#pragma once

// A network serial server on loopback, for tests: listens on 127.0.0.1, takes
// one connection at a time, sends and receives the meter's bytes, and can drop
// the connection or stop listening as a restarted server does.

#include <QByteArray>

#include <cerrno>
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { close(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on `port` (0: any free one), reusing it right after an earlier run.
    bool listen(std::uint16_t port = 0)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            return false;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        return true;
    }
    std::uint16_t port() const { return port_; }
    bool listening() const { return listener_ >= 0; }
    bool connected() const { return client_ >= 0; }

    // Takes the next connection, waiting up to `ms`.
    bool accept(int ms)
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (listener_ < 0 || ::poll(&waiting, 1, ms) <= 0)
            return false;
        drop();
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    bool send(const QByteArray& bytes)
    {
        return client_ >= 0 && ::send(client_, bytes.constData(), std::size_t(bytes.size()),
                                      MSG_NOSIGNAL) == bytes.size();
    }
    // What arrives within `ms`.
    QByteArray receive(int ms)
    {
        pollfd waiting{client_, POLLIN, 0};
        if (client_ < 0 || ::poll(&waiting, 1, ms) <= 0)
            return {};
        char buffer[256];
        const ssize_t got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 ? QByteArray(buffer, qsizetype(got)) : QByteArray();
    }
    // Ends the connection, as a server does when its serial line goes away.
    void drop()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }
    // Stops listening too, as a server that is shut down.
    void close()
    {
        drop();
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};
