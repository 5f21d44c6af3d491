#pragma once

// orvex-record's two port reports: --list-ports and --find. Each prints its
// lines on stdout (notes on stderr) and returns the exit status.

#include "core/ports/port_report.h"
#include "link/port_probe.h"

#include <QStringList>

#include <vector>

// Every port, one a line, and whether this user can open it. 0.
int listPorts(const std::vector<SerialPortEntry>& ports, const PortAccessCheck& access);

// Every protocol family, one a line. 0.
int listProtocols();

// Listens on `devicePaths` at once and names those on which a meter is sending.
// 0 when a meter was found, 1 when none was or `stop` cut the listening short.
int findMeters(const QStringList& devicePaths, const ProbeCancel* stop = nullptr);
