#pragma once

// The reports a HID serial cable's bridge takes and gives, as the kernel's hidraw
// interface passes them: every buffer starts with the report id (0 for a bridge
// that numbers none). Pure byte arithmetic; the device is reached elsewhere.

#include "core/meter/line_settings.h"
#include "core/ports/hid_bridge.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using HidReport = std::vector<std::uint8_t>;

// The feature reports that set the bridge's line, in the order they are sent.
// A CH9325 takes only the speed (its character is 8N1 whatever is asked); a
// CP2110 is switched on, set whole and its FIFOs purged.
std::vector<HidReport> lineFeatureReports(HidBridge bridge, const LineSettings& line);

// Whether the bridge sets `line` as asked: a CH9325 sets only the speed, and its
// 8N1 character passes 7O1 and 7N2 (also 10 bits) with bit 7 to be masked.
bool bridgeSetsCharacter(HidBridge bridge, const LineSettings& line);

// The serial bytes an input report carries (none for a report that carries no
// data, or one of another kind), with bit 7 cleared when `dataBits` is 7.
std::vector<std::uint8_t> unpackInputReport(HidBridge bridge, std::span<const std::uint8_t> report,
                                            std::uint8_t dataBits = 8);

// The output reports that send `bytes`, as many as it takes (7 bytes a report
// through a CH9325, 63 through a CP2110), each ready for write(2).
std::vector<HidReport> packOutputReports(HidBridge bridge, std::span<const std::uint8_t> bytes);
