#pragma once

// The texts of the recorder's port reports: --list-ports (every port and whether
// this user can open it) and --find (where a meter was heard), and which ports
// are listened on when none are named.

#include "core/meter/protocol_family.h"
#include "core/ports/probe_result.h"
#include "core/ports/serial_port_entry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Whether this user can open a port, as found by trying.
struct PortAccess {
    enum class Kind {
        Yes,
        PermissionDenied, // `group` owns the device
        Busy,             // another program holds it; `detail` names it when known
        Missing,          // the device node is gone
        NotSerial,        // not a terminal device
        Failed,           // anything else: `detail` says what
    };
    Kind kind = Kind::Yes;
    QString group;
    // The user is in `group` but this login is not yet: logging in again fixes it.
    bool groupNotYetActive = false;
    // Whether the device's mode lets its group read and write it: joining the
    // group helps only then. Otherwise only `owner` (or root) can open it.
    bool groupMayOpen = true;
    QString owner;
    QString detail;
};

using PortAccessCheck = std::function<PortAccess(const SerialPortEntry&)>;

// "yes", "permission denied: group dialout", "busy", ...
QString portAccessText(const PortAccess& access);

// What to do about a port this user may not open, as a sentence: join the
// device's group when its group may read and write it; otherwise no group helps,
// and a udev rule (the README shows one) is the way.
QString permissionAdvice(const QString& group, bool groupMayOpen, const QString& owner);

// One line a port, tab-separated: name, device path, /dev/serial/by-id path, the
// adapter's description and the access text; "-" stands for what is not known.
QStringList portListing(const std::vector<SerialPortEntry>& ports, const PortAccessCheck& access);

// The reading heard, with its unit: "1.500 V", "0L MΩ", "23.5 ℃".
QString readingWithUnit(const MeterReading& reading);

// The --find line of a port on which a meter was heard: the path with the family
// and its line ("/dev/ttyUSB0: es519xx, 19200 7O1"), then the reading and the
// function, tab-separated.
QString foundLine(const ProbeResult& result);
// "19200 7O1", or "19200 7O1 via HID cable 1a86:e008" for a meter reached so.
QString lineWithVia(const QString& lineShape, const QString& via);
// Why nothing was found on a port listened on at `bauds`, for stderr: "silent
// at 2400 and 19200 baud: ..." (with what to check), "not a serial port".
QString notFoundText(const ProbeResult& result, std::span<const std::int32_t> bauds);

// --list-protocols: one line a family, tab-separated: its name, its line at every
// speed it sends at ("2400 or 19200 7O1"), "polled" when the host must ask or
// "streams", the modem lines held for its cable, and what it sends.
QStringList protocolListing(std::span<const ProtocolFamily* const> families);

// The kernel console's names from the text of /sys/class/tty/console/active
// ("tty0 ttyS0"), and "console" itself.
QStringList consoleNames(const QString& activeConsoleText);

// The ports to listen on when none are named: every listed port except the console.
std::vector<SerialPortEntry> probeCandidates(const std::vector<SerialPortEntry>& ports,
                                             const QStringList& consoleNames);

// The device a port entry is opened by.
QString entryDevicePath(const SerialPortEntry& entry);
