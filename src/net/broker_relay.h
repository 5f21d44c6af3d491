#pragma once

// Stands between the client library and the broker. The library's socket, just
// connecting, is swapped for one end of a socket pair (the descriptor number
// stays the library's) and the bytes are passed on here. So the library never
// receives more than the publisher is due, and, on a plain link, never a byte
// of a packet larger than a publisher takes. A check after the library's read
// would be too late: it takes whatever size a packet announces (up to 256 MB)
// and, as long as bytes keep coming, reads them in one call.
//
// Not thread-safe: the connection's own thread drives it, beside the library.

#include "core/broker/mqtt_packet_scanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>

struct pollfd;

class BrokerRelay {
public:
    enum class State {
        Connecting, // the broker's socket is not connected yet
        Open,
        Failed,  // the connection could not be made: error() says why
        TooMuch, // the broker sent more than it may: the connection is cut
    };

    BrokerRelay() = default;
    ~BrokerRelay();
    BrokerRelay(const BrokerRelay&) = delete;
    BrokerRelay& operator=(const BrokerRelay&) = delete;

    // Takes over `librarySocket`. `largestPacket`: the bound on each packet
    // when the link is plain (a TLS link's packets cannot be seen here). False,
    // errno set, when the swap cannot be made; the library's socket is then
    // as it was.
    bool attach(int librarySocket, std::optional<std::uint32_t> largestPacket);

    // What to wait for on the broker's socket and on the relay's end.
    void prepare(pollfd& network, pollfd& relayEnd) const;
    // Moves what can move without waiting. `incomingLimit`: the most bytes the
    // library may have been given in all.
    State pump(std::uint64_t incomingLimit);
    // Passes on what the library has written, for a short while at most: its
    // goodbye goes out before the connection is closed.
    void flush();

    State state() const { return state_; }
    // Why the connection failed, or why the broker's side ended when it was not
    // a plain close (a reset); 0 otherwise. Once open, an error waits: what the
    // broker sent before it reaches the library first, then the end.
    int error() const { return error_; }

private:
    static constexpr std::size_t ChunkSize = 16 * 1024;

    struct Chunk {
        std::array<unsigned char, ChunkSize> bytes;
        std::size_t from = 0;
        std::size_t to = 0;
        bool empty() const { return from == to; }
    };

    // Sends what `chunk` holds to `socket`: the bytes sent, 0 while the socket
    // is full, or -1 (errno set) when it failed, the chunk then dropped.
    static ssize_t passOn(int socket, Chunk& chunk);
    void checkConnected();
    bool toBroker();
    bool toLibrary(std::uint64_t incomingLimit);
    void fail(int error);
    void lost(int error);
    void cut();

    int network_ = -1;  // the broker's socket (a duplicate of the library's)
    int relayEnd_ = -1; // this side of the pair; the library has the other
    State state_ = State::Connecting;
    int error_ = 0;
    std::optional<MqttPacketScanner> scanner_;
    std::uint64_t given_ = 0; // bytes passed on to the library
    Chunk outgoing_;
    Chunk incoming_;
    bool libraryDone_ = false; // the library closed its end
    bool brokerDone_ = false;  // the broker closed its side
    bool endPassed_ = false;   // ... and the library was told
};
