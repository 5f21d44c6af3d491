#pragma once

// The system's serial ports, for start-up and the port settings dialog.

#include "core/ports/serial_port_entry.h"

#include <functional>
#include <vector>

// Where udev keeps the stable, adapter-named links to serial devices.
inline constexpr const char* SerialByIdDir = "/dev/serial/by-id";

// Anything that lists ports: the system, a test's fixed list, or later a lister
// that also listens for a meter on each port.
using PortLister = std::function<std::vector<SerialPortEntry>()>;

// The system's serial ports in the system's order (not sorted), each with its
// device node, description and maker, and its /dev/serial/by-id name if it has one;
// then the HID serial cables, with their stable names.
std::vector<SerialPortEntry> discoverPorts();

// The link in `byIdDir` that leads to `devicePath` (after resolving both), or
// empty. The first in name order when several do.
QString stableNameFor(const QString& devicePath, const QString& byIdDir = SerialByIdDir);
