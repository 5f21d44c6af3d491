#pragma once

// Whether this user can open a serial port now, found by trying: opened for
// reading without waiting and without becoming its controlling terminal, then
// closed at once. The line settings are not touched and nothing is read or written.

#include "core/ports/port_report.h"
#include "core/ports/serial_port_entry.h"

PortAccess checkPortAccess(const SerialPortEntry& entry);
