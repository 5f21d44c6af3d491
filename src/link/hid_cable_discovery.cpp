/*
 * Turns sysfs entries under a class folder into cable identities, and port names into device
 * paths. hidCableAt() does the reading for one node; findHidCables() runs it over the folder, and
 * the port list and the stable-name lookup both go through that scan. Nothing is cached, so each
 * call sees what is plugged in at that moment. A file that cannot be read counts as empty text,
 * not as an error.
 */
#include "link/hid_cable_discovery.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// A sysfs attribute's text, its last line end dropped; empty when it cannot be read.
std::string attribute(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read error ends the loop like the end of the file does, so text read before it is
        // kept.
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

constexpr std::uint32_t UsbBus = 0x0003;

// "HID_ID=0003:00001A86:0000E008" in a HID device's uevent: the USB id, when on USB.
std::optional<UsbId> usbIdFromUevent(const std::string& uevent)
{
    constexpr std::string_view Key = "HID_ID=";
    const std::size_t at = uevent.find(Key);
    if (at == std::string::npos)
        return std::nullopt;
    std::uint32_t fields[3] = {};
    const char* p = uevent.data() + at + Key.size();
    const char* end = uevent.data() + uevent.size();
    for (int i = 0; i < 3; ++i) {
        // from_chars takes hex digits without a 0x prefix and stops at the colon:
        // "0003:00001A86:0000E008" gives 3, 0x1A86 and 0xE008. The last field may end at a line
        // end or at the end of the text.
        const auto [next, error] = std::from_chars(p, end, fields[i], 16);
        if (error != std::errc())
            return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != ':')
                return std::nullopt;
            ++p;
        }
    }
    // The range check comes before the casts below, which would otherwise cut a larger number down
    // to some other id.
    if (fields[0] != UsbBus || fields[1] > 0xFFFF || fields[2] > 0xFFFF)
        return std::nullopt;
    return UsbId{std::uint16_t(fields[1]), std::uint16_t(fields[2])};
}

int nodeNumber(const std::string& node)
{
    // Skips the six letters of "hidraw", so the name must be at least that long; without digits
    // after them the number stays -1.
    int number = -1;
    std::from_chars(node.data() + 6, node.data() + node.size(), number);
    return number;
}

} // namespace

std::optional<HidCableIdentity> hidCableAt(const std::string& node, const std::string& classDir)
{
    // The node's "device" is the HID device; its parent the USB interface, whose
    // parent is the USB device with the serial number and port.
    const std::string hidDevice = classDir + '/' + node + "/device";
    const std::optional<UsbId> id = usbIdFromUevent(attribute(hidDevice + "/uevent"));
    if (!id || !hidBridgeFor(*id))
        return std::nullopt;
    HidCableIdentity cable{node, *id, {}, {}};
    // "device" is a symlink, and the kernel follows it before it applies "..", so this climbs from
    // the real HID device and not from the class folder.
    const std::string usbDevice = hidDevice + "/../..";
    cable.serial = attribute(usbDevice + "/serial");
    const std::string bus = attribute(usbDevice + "/busnum");
    const std::string devpath = attribute(usbDevice + "/devpath");
    // Both parts or none: bus "1" and devpath "2" give "1-2", while one missing leaves usbPath
    // empty.
    if (!bus.empty() && !devpath.empty())
        cable.usbPath = bus + '-' + devpath;
    return cable;
}

std::vector<HidCableIdentity> findHidCables(const std::string& classDir)
{
    std::vector<HidCableIdentity> cables;
    DIR* dir = ::opendir(classDir.c_str());
    if (!dir)
        return cables;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!hidrawNodeOf(name))
            continue;
        // A cable pulled out during the scan has no readable uevent any more and is left out.
        if (std::optional<HidCableIdentity> cable = hidCableAt(name, classDir))
            cables.push_back(std::move(*cable));
    }
    ::closedir(dir);
    // readdir() promises no order, and sorting by text would put hidraw10 before hidraw9.
    std::sort(cables.begin(), cables.end(),
              [](const auto& a, const auto& b) { return nodeNumber(a.node) < nodeNumber(b.node); });
    return cables;
}

std::vector<SerialPortEntry> hidCablePorts(const std::string& classDir)
{
    std::vector<SerialPortEntry> ports;
    for (const HidCableIdentity& cable : findHidCables(classDir)) {
        ports.push_back({QString::fromStdString(cable.node),
                         QString::fromStdString(std::string(HidrawDevDir) + '/' + cable.node),
                         QString::fromStdString(hidCableStableName(cable)),
                         QString::fromStdString(hidCableDescription(cable))});
    }
    return ports;
}

std::string hidCableDevicePath(const std::string& port, const std::string& classDir)
{
    // A node name is answered without a look in classDir, so the path may not exist; opening it
    // tells.
    if (const std::optional<std::string> node = hidrawNodeOf(port))
        return std::string(HidrawDevDir) + '/' + *node;
    const std::string stableName = hidStableNameOf(port);
    if (stableName.empty())
        return {};
    // When several cables match, the lowest node number wins.
    for (const HidCableIdentity& cable : findHidCables(classDir)) {
        if (hidCableMatches(cable, stableName))
            return std::string(HidrawDevDir) + '/' + cable.node;
    }
    return {};
}
