#pragma once

// The USB HID "UART" bridges that serial meter cables are built on: which one a
// USB vendor:product pair is, and how it is named to the user.

#include <cstdint>
#include <optional>
#include <string>

enum class HidBridge : std::uint8_t {
    // 8-byte reports, no report ids; parity cannot be set (two chips, one protocol).
    Ch9325,
    // 64-byte reports whose id is the count of data bytes; the line set whole.
    Cp2110,
};

struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// The bridge a cable with this USB id is built on, or none for any other device.
std::optional<HidBridge> hidBridgeFor(UsbId id);

// "1a86:e008": lower-case hex as lsusb and udev rules write it.
std::string usbIdText(UsbId id);
// The id from "1a86:e008" (either case), or none.
std::optional<UsbId> usbIdFromText(const std::string& text);

// The size of the reports the bridge sends, report id included.
std::size_t hidReportSize(HidBridge bridge);
