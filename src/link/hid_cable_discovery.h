#pragma once

// The HID serial cables plugged in, from the kernel's list of hidraw nodes: each
// with its bridge's USB id, its USB serial number and the USB port it is in, so
// that a stable name finds the same cable after a replug.

#include "core/ports/hid_cable_name.h"
#include "core/ports/serial_port_entry.h"

#include <optional>
#include <string>
#include <vector>

// Where the kernel lists hidraw nodes; tests give a folder laid out the same way.
inline constexpr const char* HidrawClassDir = "/sys/class/hidraw";
// Where the nodes themselves are.
inline constexpr const char* HidrawDevDir = "/dev";

// Every hidraw node that is a cable of a known bridge, in node-number order.
std::vector<HidCableIdentity> findHidCables(const std::string& classDir = HidrawClassDir);

// The cable behind one node ("hidraw3"), when it is one of a known bridge.
std::optional<HidCableIdentity> hidCableAt(const std::string& node,
                                           const std::string& classDir = HidrawClassDir);

// The cables as ports: "hidraw3", "/dev/hidraw3", the stable name, "HID serial
// cable 1a86:e008 at usb 1-2".
std::vector<SerialPortEntry> hidCablePorts(const std::string& classDir = HidrawClassDir);

// The device node a port name reaches now: a node name as "/dev/hidrawN", a
// stable name as the node of the cable it names at present; empty when no cable
// of that name is plugged in.
std::string hidCableDevicePath(const std::string& port,
                               const std::string& classDir = HidrawClassDir);
