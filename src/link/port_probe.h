#pragma once

// Listening for a meter: opens each port raw at 8N1 (which receives every
// family: a 7O1 character arrives with its parity in bit 7), DTR high and RTS low
// to power an opto-isolated cable, listens on all of them at once at one speed
// after another, and reports the ports on which a family was heard, with the
// family, its line and the reading it showed. It never writes a byte: polled
// meters are never guessed, and whatever else sits on a port must not be
// disturbed. A port any other program holds open is named with that program and
// left alone; a port listened on gets its line settings and modem lines back as
// they were, however the listening ends.

#include "core/ports/probe_result.h"
#include "core/ports/serial_port_entry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// One speed listened at, and for how long.
struct ListenStep {
    std::int32_t baud;
    std::chrono::milliseconds time;
};

// Every streaming family sends two frames within these times at its speed (the
// slowest, about one a second, twice in a row); most meters send at 2400.
inline constexpr std::array<ListenStep, 2> FinderListenPlan{
    {{2400, std::chrono::milliseconds(1800)}, {19200, std::chrono::milliseconds(1100)}}};
inline constexpr std::chrono::milliseconds ProbeListenTime =
    FinderListenPlan[0].time + FinderListenPlan[1].time;

// The line every port is listened on at `baud`: 8N1 raw, DTR high, RTS low.
LineSettings listeningLine(std::int32_t baud);

// Where the kernel names its console.
inline constexpr const char* ActiveConsoleFile = "/sys/class/tty/console/active";

// Cuts a listening short from another thread (and wakes it at once).
class ProbeCancel {
public:
    ProbeCancel();
    // Cancelled once `readableWhenCancelled` is readable (a signalfd of the stop
    // signals, say); takes it over.
    explicit ProbeCancel(int readableWhenCancelled);
    ~ProbeCancel();
    ProbeCancel(const ProbeCancel&) = delete;
    ProbeCancel& operator=(const ProbeCancel&) = delete;

    void request();
    bool requested() const;
    // Sleeps up to `duration`; true when cancelled before or meanwhile.
    bool waitFor(std::chrono::milliseconds duration) const;
    // Readable once cancelled, for poll().
    int fileDescriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// One result per path, in the order given. Each step of `plan` listens on the
// ports not yet decided; returns early once every port has answered (a family,
// or a failure), or at once when cancelled (the ports not yet decided are
// reported as heard so far).
std::vector<ProbeResult> listenForMeters(const QStringList& devicePaths,
                                         const ProbeCancel* cancel = nullptr,
                                         std::span<const ListenStep> plan = FinderListenPlan);

// What listening on one port found: the family and the line it was heard on.
struct FoundProtocol {
    Protocol protocol = DefaultProtocol;
    LineSettings line;    // the family's line at the speed it was heard at
    MeterReading reading; // what the meter showed
    QString via;          // "via HID cable 1a86:e008", or empty for a serial port
};

// Listens on one port as listenForMeters does. None when nothing was heard (or
// the listening was cancelled; `error` is then clear) or the port could not be
// opened (`error` says why: EBUSY for a port another program holds).
std::optional<FoundProtocol> findProtocol(const std::string& path, const ProbeCancel* cancel,
                                          std::error_code& error);

// The console's names as the kernel gives them, and "console".
QStringList activeConsoleNames(const QString& activeConsoleFile = ActiveConsoleFile);

// Anything that listens on ports: the real one, or a test's stand-in.
using MeterProbe =
    std::function<std::vector<ProbeResult>(const QStringList& devicePaths, const ProbeCancel&)>;

// listenForMeters with the finder's plan.
std::vector<ProbeResult> listenOnPorts(const QStringList& devicePaths, const ProbeCancel& cancel);
