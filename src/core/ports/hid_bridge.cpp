#include "core/ports/hid_bridge.h"

#include <array>
#include <charconv>

namespace {

struct KnownBridge {
    UsbId id;
    HidBridge bridge;
};

constexpr std::array<KnownBridge, 3> KnownBridges{{
    {{0x1a86, 0xe008}, HidBridge::Ch9325},
    {{0x04fa, 0x2490}, HidBridge::Ch9325}, // a second maker's chip, the same reports
    {{0x10c4, 0xea80}, HidBridge::Cp2110},
}};

constexpr std::size_t Ch9325ReportSize = 8;
constexpr std::size_t Cp2110ReportSize = 64;

void appendHex4(std::string& text, std::uint16_t value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += Digits[(value >> shift) & 0xF];
}

std::optional<std::uint16_t> hex4(std::string_view text)
{
    if (text.size() != 4)
        return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<HidBridge> hidBridgeFor(UsbId id)
{
    for (const KnownBridge& known : KnownBridges) {
        if (known.id == id)
            return known.bridge;
    }
    return std::nullopt;
}

std::string usbIdText(UsbId id)
{
    std::string text;
    appendHex4(text, id.vendor);
    text += ':';
    appendHex4(text, id.product);
    return text;
}

std::optional<UsbId> usbIdFromText(const std::string& text)
{
    const std::string_view view(text);
    if (view.size() != 9 || view[4] != ':')
        return std::nullopt;
    const std::optional<std::uint16_t> vendor = hex4(view.substr(0, 4));
    const std::optional<std::uint16_t> product = hex4(view.substr(5));
    if (!vendor || !product)
        return std::nullopt;
    return UsbId{*vendor, *product};
}

std::size_t hidReportSize(HidBridge bridge)
{
    return bridge == HidBridge::Ch9325 ? Ch9325ReportSize : Cp2110ReportSize;
}
