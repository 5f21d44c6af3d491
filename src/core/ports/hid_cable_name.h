#pragma once

// How a HID serial cable is named: its node ("hidraw3", "/dev/hidraw3"), and the
// stable name that finds the same cable after a replug, when the kernel may have
// given it another node: by its USB serial number ("hid:1a86:e008:A1B2C3") or,
// for a cable without one, by the USB port it is plugged into ("hid:usb-1-2").

#include "core/ports/hid_bridge.h"

#include <optional>
#include <string>

// What discovery learns of one cable.
struct HidCableIdentity {
    std::string node;    // "hidraw3"
    UsbId id;            // the bridge's vendor:product
    std::string serial;  // the USB serial number, empty when it has none
    std::string usbPath; // the USB port, "1-2" or "1-2.4" behind a hub; empty if unknown
    friend bool operator==(const HidCableIdentity&, const HidCableIdentity&) = default;
};

inline constexpr const char* HidStableNamePrefix = "hid:";

// Whether `port` names a HID cable: "hidraw3", "/dev/hidraw3" or a stable name.
bool isHidCableName(const std::string& port);
// Whether `port` is a stable name ("hid:...", or "/dev/hid:..." as a bare port
// name is made a path under /dev).
bool isHidStableName(const std::string& port);
// The stable name itself, "/dev/" taken off; empty for anything else.
std::string hidStableNameOf(const std::string& port);
// The node a node name stands for ("hidraw3" from "hidraw3" or "/dev/hidraw3"), or
// none for a stable name or anything else.
std::optional<std::string> hidrawNodeOf(const std::string& port);

// The stable name of a cable: by serial number where it has one (characters a
// unit file or a shell would trip on replaced by '_'), else by USB port; empty
// when neither is known.
std::string hidCableStableName(const HidCableIdentity& cable);
// Whether `cable` is the one `stableName` names.
bool hidCableMatches(const HidCableIdentity& cable, const std::string& stableName);

// "HID serial cable 1a86:e008 at usb 1-2", for the port list.
std::string hidCableDescription(const HidCableIdentity& cable);
// "via HID cable 1a86:e008", for texts that say how a meter was reached.
std::string hidCableViaText(UsbId id);
