#pragma once

// A serial port opened for reading only, configured for the meter's line
// (2400 baud, 8 data bits, no parity, 1 stop bit, raw, DTR and RTS inactive).
// Reads honour the meter link's time-outs and return at once when woken.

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
    // closed, untouched, and `error` says why (ENOENT, EACCES, EBUSY, ENOTTY for
    // something that is not a terminal device, ...).
    bool openPort(const std::string& path, std::error_code& error);

    // Sets the line and empties both buffers. Called by openPort.
    bool configurePort(std::error_code& error);

    // Reads up to n bytes. Returns when all n have arrived, when 2000 ms pass
    // between two bytes after the first, after 8000 + n ms in all, or at once when
    // woken. Returns the count received (0 on a time-out or a wake-up), or -1 when
    // the read failed (an error, or the line hung up).
    long readBytes(std::uint8_t* buffer, std::size_t n);

    // Makes a blocked readBytes return now, and every later one until the port is closed.
    // Safe from any thread.
    void wake();

    void closePort();
    bool isOpen() const { return fd_ >= 0; }
    int fileDescriptor() const { return fd_; }

private:
    int fd_ = -1;
    int wakeFd_ = -1;
    termios original_{}; // the line settings found at open, put back at close
    bool restoreOnClose_ = false;
};

// A line for the user: why a port could not be opened.
std::string describeOpenError(const std::error_code& error, const std::string& path);
