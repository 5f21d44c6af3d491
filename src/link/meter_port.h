#pragma once

// The session's port to the meter, whatever carries its bytes: a transport made
// for the port's name (read only unless the meter is polled, at the meter's
// line, given back as found), with stale bytes discarded. Every wait returns at
// once when woken, so Stop never waits out a read or a connection.

#include "link/meter_transport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

class MeterPort {
public:
    MeterPort() = default;
    ~MeterPort();
    MeterPort(const MeterPort&) = delete;
    MeterPort& operator=(const MeterPort&) = delete;

    // Opens the port `name` (see makeTransport) and sets the line, without
    // waiting. On failure the port stays closed, the device as it was, and
    // `error` says why (ENOENT, EACCES, EBUSY, ENOTTY for something that is not
    // a terminal device, ...). A connection may still be under way: see
    // awaitConnected().
    bool openPort(const std::string& name, std::error_code& error);
    // Waits, unless woken, until a connection under way is up: false when it
    // failed (lineLostReason() says why) or the port was woken. True at once for
    // a device that is there once opened.
    bool awaitConnected();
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
    // hung up", or the transport's or the system's words.
    const std::string& lineLostReason() const { return lineLostReason_; }
    // The name that finds the same meter again (a stable one where there is
    // one), and a remark on the line in effect; both of the port last opened.
    std::string reopenName() const { return transport_ ? transport_->reopenName() : std::string(); }
    std::string lineNote() const { return transport_ ? transport_->lineNote() : std::string(); }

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
    void closePort();
    // Safe from any thread.
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

private:
    bool ensureWakeFd(std::error_code& error);
    long hungUp(const std::string& reason);

    // Made at openPort, used by the thread that opened it or one that joined it.
    std::unique_ptr<MeterTransport> transport_;
    std::atomic<bool> open_{false};
    // A byte read while finding out why the line signalled a hang-up: it came first.
    std::optional<std::uint8_t> early_;
    LineSettings line_{};
    bool writable_ = false;
    std::atomic<int> wakeFd_{-1};
    std::atomic<int> nudgeFd_{-1};
    std::string lineLostReason_;
};
