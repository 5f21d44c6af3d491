#pragma once

// Where a meter's bytes come from: a serial device, a HID serial cable or a
// network serial server. The frame reader, the finder and the session read through
// this and never learn which one it is; any family goes through any of them.
// A transport is used from one thread at a time (it may move between threads
// across open and close); fd() may be read from any thread.

#include "core/meter/line_settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>

class MeterTransport {
public:
    struct Manner {
        // The line the meter speaks: speed and character shape, modem lines. A
        // transport that cannot set a part of it (a HID cable has no modem lines,
        // a network server keeps its own line) does what it can and says so in
        // lineNote().
        LineSettings line{};
        // Opened for writing too: a polled meter answers only when asked.
        bool writable = false;
        // Bytes waiting from before the open are not the meter's now: drop them.
        // Off for a port only listened on.
        bool discardUnread = true;
        // Only listened on, never written, by the finder: the transport must not
        // disturb whatever else may use the device, and reports characters that
        // arrived damaged (garbledCount()).
        bool listenOnly = false;
        // Asked once the device is known to be of the right kind, before
        // anything of it is changed; false refuses it (EBUSY), left as found.
        std::function<bool()> mayTake;
    };

    virtual ~MeterTransport() = default;

    // Opens and sets the line. On failure nothing is held, the device is as it
    // was and `error` says why (ENOENT, EACCES, EBUSY, ENOTTY, ...).
    virtual bool open(const Manner& manner, std::error_code& error) = 0;
    // Gives the device back as found. Safe to call when closed.
    virtual void close() = 0;
    // A descriptor that polls readable (POLLIN) when read() has something to say,
    // bytes or a loss; -1 while closed. Safe from any thread.
    virtual int fd() const = 0;
    bool isOpen() const { return fd() >= 0; }
    // Opened, but the line is not up yet (a connection under way): fd() polls
    // readable once it is up or has failed, and the read() then says which (0, or
    // -1 with lostReason()); no meter byte comes before. Never true for a device
    // that is there once opened.
    virtual bool connecting() const { return false; }

    // The meter's bytes that have arrived, up to n, without waiting: the count,
    // 0 when nothing is there now, -1 when the line is lost (lostReason() says
    // why). 7-bit characters come with bit 7 cleared. A read that met a damaged
    // character stops there (garbledCount() grew): what follows comes at the next
    // read, so a listener reads until 0 before it polls again.
    virtual long read(std::uint8_t* buffer, std::size_t n) = 0;
    // Writes `bytes` without waiting: false when not all were taken or the line
    // is gone.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;

    // Why the line was lost, after read() returned -1: "the line hung up",
    // "the cable was unplugged", "the server closed the connection", ...
    virtual std::string lostReason() const = 0;
    // Characters received damaged (framing or parity) since open, when the
    // transport can tell; those are never handed out by read().
    virtual std::size_t garbledCount() const { return 0; }
    // A remark for the user about the line actually in effect, said once: empty,
    // or e.g. "the line settings are the server's".
    virtual std::string lineNote() const { return {}; }
    // How the meter is reached, for texts such as "via HID cable 1a86:e008";
    // empty for a plain serial port.
    virtual std::string viaText() const { return {}; }
    // The name that finds this same meter again after it was lost (a stable
    // name where there is one), to reopen by.
    virtual std::string reopenName() const = 0;
};

// The transport that reaches `port` as a user names it: a tty ("ttyUSB0",
// "/dev/ttyUSB0", a /dev/serial/by-id link), a HID cable ("hidraw3",
// "/dev/hidraw3", or its stable name) or a network serial server
// ("tcp://HOST:PORT"). Never null; what cannot be reached fails at open().
std::unique_ptr<MeterTransport> makeTransport(const std::string& port);
