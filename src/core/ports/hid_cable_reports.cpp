#include "core/ports/hid_cable_reports.h"

#include <algorithm>

namespace {

// A CH9325 input report: 0xF0 | count in its first byte, then 7 data slots.
constexpr std::uint8_t Ch9325CountMark = 0xF0;
constexpr std::size_t Ch9325Slots = 7;
// Its one feature report, after report id 0: speed low, speed high, 0, 0, 3.
constexpr std::uint8_t Ch9325LineTail = 0x03;

// CP2110 feature report ids and values.
constexpr std::uint8_t Cp2110UartEnable = 0x41;
constexpr std::uint8_t Cp2110UartOn = 0x01;
constexpr std::uint8_t Cp2110UartConfig = 0x50;
constexpr std::uint8_t Cp2110Purge = 0x43;
constexpr std::uint8_t Cp2110PurgeBoth = 0x03;
constexpr std::uint8_t Cp2110NoFlowControl = 0x00;
// Data reports are numbered by the count of bytes they carry.
constexpr std::size_t Cp2110MaxData = 63;

std::uint8_t cp2110Parity(Parity parity)
{
    switch (parity) {
    case Parity::Even:
        return 1;
    case Parity::Odd:
        return 2;
    case Parity::None:
        break;
    }
    return 0;
}

} // namespace

std::vector<HidReport> lineFeatureReports(HidBridge bridge, const LineSettings& line)
{
    const auto baud = static_cast<std::uint32_t>(std::max<std::int32_t>(line.baud, 0));
    if (bridge == HidBridge::Ch9325) {
        return {{0x00, std::uint8_t(baud & 0xFF), std::uint8_t((baud >> 8) & 0xFF), 0x00, 0x00,
                 Ch9325LineTail}};
    }
    const auto dataBits = std::uint8_t(std::clamp<int>(line.dataBits, 5, 8) - 5);
    const std::uint8_t stopBits = line.stopBits >= 2 ? 1 : 0;
    return {
        {Cp2110UartEnable, Cp2110UartOn},
        {Cp2110UartConfig, std::uint8_t(baud >> 24), std::uint8_t(baud >> 16),
         std::uint8_t(baud >> 8), std::uint8_t(baud), cp2110Parity(line.parity),
         Cp2110NoFlowControl, dataBits, stopBits},
        {Cp2110Purge, Cp2110PurgeBoth},
    };
}

bool bridgeSetsCharacter(HidBridge bridge, const LineSettings& line)
{
    if (bridge == HidBridge::Cp2110)
        return true;
    return line.dataBits == 8 && line.parity == Parity::None && line.stopBits == 1;
}

std::vector<std::uint8_t> unpackInputReport(HidBridge bridge, std::span<const std::uint8_t> report,
                                            std::uint8_t dataBits)
{
    std::span<const std::uint8_t> data;
    if (report.empty())
        return {};
    if (bridge == HidBridge::Ch9325) {
        if ((report[0] & 0xF0) != Ch9325CountMark)
            return {};
        const std::size_t count = std::min<std::size_t>(report[0] & 0x0F, Ch9325Slots);
        data = report.subspan(1, std::min(count, report.size() - 1));
    } else {
        const std::size_t count = report[0];
        if (count == 0 || count > Cp2110MaxData)
            return {};
        data = report.subspan(1, std::min(count, report.size() - 1));
    }
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    clearBitSevenOfSevenBitLine(bytes, dataBits);
    return bytes;
}

std::vector<HidReport> packOutputReports(HidBridge bridge, std::span<const std::uint8_t> bytes)
{
    std::vector<HidReport> reports;
    const std::size_t perReport = bridge == HidBridge::Ch9325 ? Ch9325Slots : Cp2110MaxData;
    for (std::size_t at = 0; at < bytes.size(); at += perReport) {
        const std::size_t count = std::min(perReport, bytes.size() - at);
        HidReport report;
        // A bridge without report ids is written with id 0 in front.
        if (bridge == HidBridge::Ch9325)
            report.push_back(0x00);
        report.push_back(std::uint8_t(count));
        report.insert(report.end(), bytes.begin() + std::ptrdiff_t(at),
                      bytes.begin() + std::ptrdiff_t(at + count));
        if (bridge == HidBridge::Ch9325)
            report.resize(1 + 1 + Ch9325Slots, 0x00);
        reports.push_back(std::move(report));
    }
    return reports;
}
