#pragma once

// Listening for a meter: opens each port at the meter's line settings (2400 8N1),
// listens on all of them at once for up to ProbeListenTime, and reports the ports
// on which a valid frame arrived with the reading it showed. It never writes a
// byte: these meters only send, and whatever else sits on a port must not be
// disturbed. A port any other program holds open is named with that program and
// left alone; a port listened on gets its line settings and modem lines back as
// they were, however the listening ends.

#include "core/ports/probe_result.h"
#include "core/ports/serial_port_entry.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

// Every meter of this family sends at least two frames a second.
inline constexpr std::chrono::milliseconds ProbeListenTime{2000};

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

// One result per path, in the order given. Returns early once every port has
// answered (a frame, or a failure), or at once when cancelled (the ports not yet
// decided are reported Silent).
std::vector<ProbeResult> listenForMeters(const QStringList& devicePaths,
                                         const ProbeCancel* cancel = nullptr,
                                         std::chrono::milliseconds listenTime = ProbeListenTime);

// The console's names as the kernel gives them, and "console".
QStringList activeConsoleNames(const QString& activeConsoleFile = ActiveConsoleFile);

// Anything that listens on ports: the real one, or a test's stand-in.
using MeterProbe =
    std::function<std::vector<ProbeResult>(const QStringList& devicePaths, const ProbeCancel&)>;

// listenForMeters for ProbeListenTime.
std::vector<ProbeResult> listenOnPorts(const QStringList& devicePaths, const ProbeCancel& cancel);
