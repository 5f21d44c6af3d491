#pragma once

// Cuts a connection whose peer sends more than it is due while the client
// library reads. The library takes whatever size a packet announces (up to
// 256 MB) and, as long as bytes keep coming, reads them in one call: a check
// after that call is too late. This watch runs beside the reading thread, wakes
// only while a read lasts, and shuts the socket down (the read then fails) once
// the socket's count of bytes received passes the limit.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IncomingGuard {
public:
    IncomingGuard();
    ~IncomingGuard();
    IncomingGuard(const IncomingGuard&) = delete;
    IncomingGuard& operator=(const IncomingGuard&) = delete;

    // Around each read of `socket`: at most `limit` bytes received in all.
    void arm(int socket, std::uint64_t limit);
    void disarm();
    // Whether the limit was passed (the socket is then shut down).
    bool tripped() const;

    // The bytes `socket` has received so far; 0 when the kernel does not say.
    static std::uint64_t bytesReceived(int socket);

private:
    void watch();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int socket_ = -1;
    std::uint64_t limit_ = 0;
    bool armed_ = false;
    bool tripped_ = false;
    bool quit_ = false;
    std::thread thread_;
};
