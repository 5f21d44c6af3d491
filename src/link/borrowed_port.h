#pragma once

// A serial device opened to read the meter: for reading only (unless the meter
// must be asked), exclusively, without becoming anyone's controlling terminal,
// and set to the meter's line (by default 2400 8N1 raw, DTR and RTS inactive). It is given back as
// it was found, line settings and modem lines, on every way out: a close, and an open that fails
// after it has touched anything. A device refused (not a terminal, held by
// another program) is left exactly as it was. A modem line that cannot be held at
// its level fails the open: an opto cable left without power reads nothing.

#include "core/meter/line_settings.h"

#include <atomic>
#include <functional>
#include <string>
#include <system_error>

#include <termios.h>

class BorrowedPort {
public:
    struct Manner {
        // Empty both buffers when the line is set and when it is given back: bytes
        // from before are not the meter's now. Off for a port only listened on,
        // whose waiting bytes stay for whoever reads it next.
        bool discardUnread = false;
        // Asked once the device is known to be a terminal, before anything of it
        // is changed; false refuses it (EBUSY), left as found.
        std::function<bool()> mayTake;
        // The line to set, modem lines included.
        LineSettings line{};
        // Characters received with framing or parity errors are marked (PARMRK).
        bool markErrors = false;
        // Opened for writing too: a polled meter answers only when asked.
        bool writable = false;
        // Reads and sets the modem lines (TIOCMGET, TIOCMBIS, TIOCMBIC), as
        // ioctl(2) does; empty: the device itself. Tests put lines that fail here.
        std::function<int(int fd, unsigned long request, int* bits)> modemControl;
    };

    BorrowedPort() = default;
    ~BorrowedPort() { giveBack(); }
    BorrowedPort(const BorrowedPort&) = delete;
    BorrowedPort& operator=(const BorrowedPort&) = delete;

    // Gives back any device held, then opens `path` and sets the line. False, with
    // `error` (ENOENT, EACCES, EBUSY, ENOTTY for what is no terminal device, EINVAL
    // for a speed the line table does not know, a modemLineError(), ...), when it
    // cannot: nothing is then held and the device is as it was.
    bool open(const std::string& path, const Manner& manner, std::error_code& error);
    // Puts the line settings and modem lines back as found and closes the device.
    void giveBack();

    // Safe from any thread.
    bool isOpen() const { return fd() >= 0; }
    int fd() const { return fd_.load(std::memory_order_acquire); }

private:
    int modemControl(int fd, unsigned long request, int* bits) const;

    std::atomic<int> fd_{-1};
    // As found at open, put back by giveBack(); the thread that opens or one
    // that has joined it reads them.
    termios found_{};
    int modemFound_ = 0;
    bool modemKnown_ = false; // not every device has modem lines (a pseudo-terminal has none)
    bool discardUnread_ = false;
    std::function<int(int, unsigned long, int*)> modemControl_;
};

enum class ModemLine { Dtr, Rts };

// A modem line that could not be raised or lowered, with the system's reason
// (an errno), as an error: its message names the line, the level and the reason.
std::error_code modemLineError(ModemLine line, bool raise, int systemError);
// The errno inside a modemLineError(), or 0 for any other error.
int modemLineSystemError(const std::error_code& error);
