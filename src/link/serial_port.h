#pragma once

// The session's serial port: a BorrowedPort (read only unless the meter is polled,
// at the meter's line, given back as found), with stale bytes discarded at both
// ends. Every wait
// returns at once when woken, so Stop never waits out a read.

#include "link/borrowed_port.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device exclusively and sets the line. On failure the port stays
    // closed, the device as it was, and `error` says why (ENOENT, EACCES, EBUSY,
    // ENOTTY for something that is not a terminal device, ...).
    bool openPort(const std::string& path, std::error_code& error);
    // The line every later openPort() sets, and whether it opens for writing too
    // (a polled meter must be asked). Set before the port is opened.
    void setLine(const LineSettings& line, bool writable = false)
    {
        line_ = line;
        writable_ = writable;
    }
    const LineSettings& line() const { return line_; }

    enum class Wait { Readable, TimedOut, Woken, HungUp };
    // Waits until bytes have arrived, the line hangs up, `timeoutMs` pass (-1: no
    // limit) or the port is woken. Costs no CPU while it waits.
    Wait waitReadable(int timeoutMs);
    // Reads what has arrived, up to n bytes, without waiting: the count (0 when
    // nothing is there), or -1 when the line hung up.
    long readAvailable(std::uint8_t* buffer, std::size_t n);
    // Writes `bytes` without waiting (the port was opened writable): false when the
    // line took not all of them, or is gone. A request is a few bytes; one the
    // line could not take is sent again at its next turn.
    bool writeAll(std::span<const std::uint8_t> bytes);
    // Sleeps `ms` unless woken meanwhile; false when woken.
    bool sleepUnlessWoken(int ms);

    // Why the line was lost, after a read or wait reported a hang-up: "the line
    // hung up", or the system's words for the error.
    const std::string& lineLostReason() const { return lineLostReason_; }

    // Ends the sleepUntilNudged() under way, or else the next one, at once. Safe
    // from any thread.
    void nudge();
    // Sleeps, with no time limit and no polling, until nudged or woken; false when woken.
    bool sleepUntilNudged();

    // Makes every wait and read return at once, now and until clearWake(), across
    // closing and opening the device again. Safe from any thread.
    void wake();
    void clearWake();
    bool isWoken() const;

    // Gives the device back as found; the wake-up stays as it is.
    void closePort() { device_.giveBack(); }
    // Safe from any thread.
    bool isOpen() const { return device_.isOpen(); }

private:
    bool ensureWakeFd(std::error_code& error);
    long hungUp(const std::string& reason);

    BorrowedPort device_;
    LineSettings line_{};
    bool writable_ = false;
    std::atomic<int> wakeFd_{-1};
    std::atomic<int> nudgeFd_{-1};
    std::string lineLostReason_;
};

// A line for the user: why a port could not be opened.
std::string describeOpenError(const std::error_code& error, const std::string& path);
