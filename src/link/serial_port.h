#pragma once

// A serial port opened for reading only, configured for the meter's line
// (2400 baud, 8 data bits, no parity, 1 stop bit, raw, DTR and RTS inactive).
// Every wait returns at once when woken, so Stop never waits out a read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include <termios.h>

class SerialPort {
public:
    static constexpr int interByteTimeoutMs = 2000;
    static constexpr int totalTimeoutConstantMs = 8000;
    static constexpr int totalTimeoutPerByteMs = 1;

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device exclusively and configures it. On failure the port stays
    // closed, the device untouched, and `error` says why (ENOENT, EACCES, EBUSY,
    // ENOTTY for something that is not a terminal device, ...).
    bool openPort(const std::string& path, std::error_code& error);

    // Sets the line and empties both buffers. Called by openPort.
    bool configurePort(std::error_code& error);

    // Reads up to n bytes. Returns when all n have arrived, when 2000 ms pass
    // between two bytes after the first, after 8000 + n ms in all, or at once when
    // woken. Returns the count received (0 on a time-out or a wake-up), or -1 when
    // the read failed (an error, or the line hung up).
    long readBytes(std::uint8_t* buffer, std::size_t n);

    enum class Wait { Readable, TimedOut, Woken, HungUp };
    // Waits until bytes have arrived, the line hangs up, `timeoutMs` pass (-1: no
    // limit) or the port is woken. Costs no CPU while it waits.
    Wait waitReadable(int timeoutMs);
    // Reads what has arrived, up to n bytes, without waiting: the count (0 when
    // nothing is there), or -1 when the line hung up.
    long readAvailable(std::uint8_t* buffer, std::size_t n);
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

    // Lets go of the device; the wake-up stays as it is.
    void closePort();
    bool isOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
    int fileDescriptor() const { return fd_.load(std::memory_order_acquire); }

private:
    bool ensureWakeFd(std::error_code& error);
    long hungUp(const std::string& reason);

    std::atomic<int> fd_{-1};
    std::atomic<int> wakeFd_{-1};
    std::atomic<int> nudgeFd_{-1};
    termios original_{}; // the line settings found at open, put back at close
    bool restoreOnClose_ = false;
    std::string lineLostReason_;
};

// A line for the user: why a port could not be opened.
std::string describeOpenError(const std::error_code& error, const std::string& path);
