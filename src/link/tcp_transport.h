#pragma once

// A meter behind a network serial server in raw mode ("tcp://HOST:PORT"): the
// server sends the meter's bytes as they come and passes ours on. The line is
// set at the server, not here. open() never waits: a numeric address is
// connected to without blocking, and a name is looked up on a thread of its own
// that nobody waits for (a dead name server can hold it for long); the connection
// then completes through read(). fd() is one epoll descriptor for all of it.

#include "core/ports/network_port_address.h"
#include "link/meter_transport.h"

#include <atomic>
#include <memory>

class TcpTransport final : public MeterTransport {
public:
    explicit TcpTransport(std::string name) : name_(std::move(name)) {}
    ~TcpTransport() override { close(); }

    bool open(const Manner& manner, std::error_code& error) override;
    void close() override;
    int fd() const override { return pollFd_.load(std::memory_order_acquire); }
    bool connecting() const override { return state_ != State::Connected; }
    long read(std::uint8_t* buffer, std::size_t n) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    std::string lostReason() const override { return lostReason_; }
    std::string lineNote() const override { return "the line settings are the server's"; }
    std::string reopenName() const override { return name_; }

    struct Lookup; // a name lookup under way, shared with its thread

private:
    enum class State { Closed, LookingUp, Connecting, Connected };

    bool startConnect(const void* address, unsigned addressLength, std::error_code& error);
    bool watch(int watched, unsigned events);
    long settleLookup();
    long settleConnect();
    long connectNext(const std::string& lastFailure);
    long lost(std::string reason);

    std::string name_;
    std::atomic<int> pollFd_{-1};
    int socket_ = -1;
    State state_ = State::Closed;
    std::uint8_t dataBits_ = 8;
    std::shared_ptr<Lookup> lookup_;
    // The looked-up address to try when the one being connected to fails.
    const struct addrinfo* nextAddress_ = nullptr;
    std::string lostReason_;
};
