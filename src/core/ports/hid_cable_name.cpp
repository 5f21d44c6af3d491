#include "core/ports/hid_cable_name.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view NodePrefix = "hidraw";
constexpr std::string_view DevDir = "/dev/";
constexpr std::string_view UsbPathPrefix = "usb-";

bool isNodeName(std::string_view name)
{
    if (!name.starts_with(NodePrefix) || name.size() == NodePrefix.size())
        return false;
    return std::all_of(name.begin() + NodePrefix.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

char safeNameChar(char c)
{
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    return safe ? c : '_';
}

} // namespace

std::optional<std::string> hidrawNodeOf(const std::string& port)
{
    std::string_view name(port);
    if (name.starts_with(DevDir))
        name.remove_prefix(DevDir.size());
    if (!isNodeName(name))
        return std::nullopt;
    return std::string(name);
}

std::string hidStableNameOf(const std::string& port)
{
    std::string_view name(port);
    if (name.starts_with(DevDir))
        name.remove_prefix(DevDir.size());
    const std::string_view prefix(HidStableNamePrefix);
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return {};
    return std::string(name);
}

bool isHidStableName(const std::string& port)
{
    return !hidStableNameOf(port).empty();
}

bool isHidCableName(const std::string& port)
{
    return hidrawNodeOf(port).has_value() || isHidStableName(port);
}

std::string hidCableStableName(const HidCableIdentity& cable)
{
    std::string name = HidStableNamePrefix;
    if (!cable.serial.empty()) {
        name += usbIdText(cable.id);
        name += ':';
        std::transform(cable.serial.begin(), cable.serial.end(), std::back_inserter(name),
                       safeNameChar);
        return name;
    }
    if (cable.usbPath.empty())
        return {};
    name += UsbPathPrefix;
    std::transform(cable.usbPath.begin(), cable.usbPath.end(), std::back_inserter(name),
                   safeNameChar);
    return name;
}

bool hidCableMatches(const HidCableIdentity& cable, const std::string& stableName)
{
    const std::string own = hidCableStableName(cable);
    if (!own.empty() && own == stableName)
        return true;
    // A cable named by its USB port is found there even if it has a serial number
    // too: the user may have written the port.
    const std::string byPort = hidCableStableName({cable.node, cable.id, {}, cable.usbPath});
    return !byPort.empty() && byPort == stableName;
}

std::string hidCableDescription(const HidCableIdentity& cable)
{
    std::string text = "HID serial cable " + usbIdText(cable.id);
    if (!cable.usbPath.empty())
        text += " at usb " + cable.usbPath;
    return text;
}

std::string hidCableViaText(UsbId id)
{
    return "via HID cable " + usbIdText(id);
}
