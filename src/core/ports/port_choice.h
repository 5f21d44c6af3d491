#pragma once

// The port settings dialog's rules: which ports it offers, which one it opens
// on, what FLASH PORT selects and what OK hands back.

#include "core/ports/port_settings.h"
#include "core/ports/probe_result.h"
#include "core/ports/serial_port_entry.h"

#include <cstdint>
#include <vector>

inline constexpr int MinSamplingRate = 1;
inline constexpr int MaxSamplingRate = 120;
// portIndex after an OK with nothing selected: selects nothing at the next opening.
inline constexpr std::uint16_t NoPortIndex = 65535;
// A list position meaning "nothing selected", as list widgets answer.
inline constexpr int NoSelection = -1;

// An entry for a port known only by its name or path (a port given on the command
// line, the demo meter's pseudo-terminal).
SerialPortEntry namedPortEntry(const QString& name, const QString& description = {});

// True when `entry` is the port `portName` stands for: the same name, or the same
// device node (ttyUSB0 and /dev/ttyUSB0 are one port).
bool isSamePort(const SerialPortEntry& entry, const QString& portName);

// The dialog's list: the system's ports in the system's order, nameless ones
// dropped, then each extra port that the system does not list already.
std::vector<SerialPortEntry> offeredPorts(const std::vector<SerialPortEntry>& listed,
                                          const std::vector<SerialPortEntry>& extras);

// The entry the dialog opens on: the port in use when it is offered, else the
// remembered position, else none (NoSelection).
int initialSelection(const std::vector<SerialPortEntry>& offered, const PortSettings& current);

// The entry selected after FLASH PORT re-lists the ports: the first, if any.
int selectionAfterRefresh(const std::vector<SerialPortEntry>& offered);

// The settings OK hands back. With nothing selected portIndex is NoPortIndex, and
// portName is empty when nothing is offered, else kept.
PortSettings acceptedSettings(const PortSettings& previous,
                              const std::vector<SerialPortEntry>& offered, int selected,
                              int sliderPosition);

// The text of the rate label: "Sampling Rate:   60/Minute".
QString samplingRateText(int rate);

// What the system knows of a port beyond its name, for its tooltip:
// "FT232R USB UART (FTDI) — /dev/serial/by-id/usb-FTDI_…"; empty when nothing.
QString portToolTip(const SerialPortEntry& entry);

// The tooltip of an entry on which FLASH PORT heard a meter: "meter streaming:
// 1.500 V", then what portToolTip says of the port.
QString meterToolTip(const SerialPortEntry& entry, const QString& readingText);

// What FLASH PORT says of a meter it heard: the reading ("1.500 V"), after the
// family and its line for a family other than the default ("es519xx, 19200 7O1:
// 1.500 V").
QString heardMeterText(const ProbeResult& heard);

// The entry selected when FLASH PORT's listening ends. A choice the user made
// since FLASH PORT stands; otherwise an entry with a meter wins over the first
// entry that FLASH PORT selected, the one already selected if it has a meter.
int selectionAfterListening(int selected, bool userChose, const std::vector<int>& meterEntries);
