#include "core/ports/port_choice.h"

#include "core/ports/port_report.h"
#include "core/shell/app_rules.h"

#include <QStringList>

#include <algorithm>

SerialPortEntry namedPortEntry(const QString& name, const QString& description)
{
    return {name, devicePathFor(name), QString(), description};
}

bool isSamePort(const SerialPortEntry& entry, const QString& portName)
{
    if (portName.isEmpty())
        return false;
    return entry.name == portName ||
           (!entry.devicePath.isEmpty() && entry.devicePath == devicePathFor(portName));
}

std::vector<SerialPortEntry> offeredPorts(const std::vector<SerialPortEntry>& listed,
                                          const std::vector<SerialPortEntry>& extras)
{
    std::vector<SerialPortEntry> offered;
    offered.reserve(listed.size() + extras.size());
    const auto alreadyOffered = [&offered](const SerialPortEntry& extra) {
        return std::any_of(offered.begin(), offered.end(), [&extra](const SerialPortEntry& e) {
            return isSamePort(e, extra.name);
        });
    };
    // No length limit: "ttyUSB10" and /dev/serial/by-id paths are ordinary names.
    for (const SerialPortEntry& entry : listed) {
        if (!entry.name.isEmpty())
            offered.push_back(entry);
    }
    for (const SerialPortEntry& extra : extras) {
        if (!extra.name.isEmpty() && !alreadyOffered(extra))
            offered.push_back(extra);
    }
    return offered;
}

static bool isListPosition(const std::vector<SerialPortEntry>& offered, int position)
{
    return position >= 0 && std::size_t(position) < offered.size() && position < NoPortIndex;
}

int initialSelection(const std::vector<SerialPortEntry>& offered, const PortSettings& current)
{
    // The port in use wins over the remembered position, which goes stale when
    // adapters come and go or extra ports join the list.
    const auto byName = std::find_if(offered.begin(), offered.end(), [&](const SerialPortEntry& e) {
        return e.name == current.portName;
    });
    if (byName != offered.end())
        return int(byName - offered.begin());
    const auto byDevice =
        std::find_if(offered.begin(), offered.end(),
                     [&](const SerialPortEntry& e) { return isSamePort(e, current.portName); });
    if (byDevice != offered.end())
        return int(byDevice - offered.begin());
    return isListPosition(offered, current.portIndex) ? int(current.portIndex) : NoSelection;
}

int selectionAfterRefresh(const std::vector<SerialPortEntry>& offered)
{
    return offered.empty() ? NoSelection : 0;
}

PortSettings acceptedSettings(const PortSettings& previous,
                              const std::vector<SerialPortEntry>& offered, int selected,
                              int sliderPosition)
{
    PortSettings chosen;
    chosen.samplingRate =
        std::uint16_t(std::clamp(sliderPosition, MinSamplingRate, MaxSamplingRate));
    if (isListPosition(offered, selected)) {
        chosen.portIndex = std::uint16_t(selected);
        chosen.portName = offered[std::size_t(selected)].name;
    } else {
        chosen.portIndex = NoPortIndex;
        // Entries but none chosen: the user did not ask to drop their port.
        chosen.portName = offered.empty() ? QString() : previous.portName;
    }
    return chosen;
}

QString samplingRateText(int rate)
{
    return QStringLiteral("Sampling Rate:   %1/Minute").arg(rate);
}

QString portToolTip(const SerialPortEntry& entry)
{
    QStringList known;
    if (!entry.description.isEmpty())
        known << entry.description;
    if (!entry.byIdPath.isEmpty())
        known << entry.byIdPath;
    else if (!entry.devicePath.isEmpty() && entry.devicePath != entry.name)
        known << entry.devicePath;
    return known.join(QStringLiteral(" \u2014 "));
}

QString meterToolTip(const SerialPortEntry& entry, const QString& readingText)
{
    const QString meter = QStringLiteral("meter streaming: ") + readingText;
    const QString known = portToolTip(entry);
    return known.isEmpty() ? meter : meter + QStringLiteral(" \u2014 ") + known;
}

QString heardMeterText(const ProbeResult& heard)
{
    const QString reading = readingWithUnit(heard.reading);
    if (heard.protocol == DefaultProtocol)
        return reading;
    return protocolName(heard.protocol) + QStringLiteral(", ") + lineShapeText(heard.line) +
           QStringLiteral(": ") + reading;
}

int selectionAfterListening(int selected, bool userChose, const std::vector<int>& meterEntries)
{
    if (userChose || meterEntries.empty())
        return selected;
    if (std::find(meterEntries.begin(), meterEntries.end(), selected) != meterEntries.end())
        return selected;
    return meterEntries.front();
}
