#include "core/ports/port_report.h"

#include "core/meter/function_facts.h"
#include "core/meter/line_settings.h"
#include "core/meter/protocol_family.h"
#include "core/ports/port_choice.h"
#include "core/record/reading_row.h"
#include "core/shell/app_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// No group may open the device: its owner only, or root.
QString onlyOwnerText(const QString& owner)
{
    const QString who = owner.isEmpty() || owner == QLatin1String("root")
                            ? QStringLiteral("root")
                            : QStringLiteral("its owner (%1) or root").arg(owner);
    return QStringLiteral("only %1 can open it; a udev rule can open it to a group (see the "
                          "README, Troubleshooting: permissions)")
        .arg(who);
}

} // namespace

QString permissionAdvice(const QString& group, bool groupMayOpen, const QString& owner)
{
    if (!groupMayOpen) {
        QString text = onlyOwnerText(owner);
        text[0] = text[0].toUpper();
        return text + QLatin1Char('.');
    }
    return QStringLiteral("Add your user to the group that owns it (%1) and log in again.")
        .arg(group.isEmpty() ? QStringLiteral("dialout") : group);
}

QString portAccessText(const PortAccess& access)
{
    switch (access.kind) {
    case PortAccess::Kind::Yes:
        return QStringLiteral("yes");
    case PortAccess::Kind::PermissionDenied: {
        if (!access.groupMayOpen)
            return QStringLiteral("permission denied: ") + onlyOwnerText(access.owner);
        QString text = QStringLiteral("permission denied: group ") +
                       (access.group.isEmpty() ? QStringLiteral("dialout") : access.group);
        if (access.groupNotYetActive)
            text += QStringLiteral(" (you joined it after logging in: log in again)");
        return text;
    }
    case PortAccess::Kind::Busy:
        return access.detail.isEmpty() ? QStringLiteral("busy")
                                       : QStringLiteral("busy: ") + access.detail;
    case PortAccess::Kind::Missing:
        return QStringLiteral("no such device");
    case PortAccess::Kind::NotSerial:
        return QStringLiteral("not a serial port");
    case PortAccess::Kind::Failed:
        break;
    }
    return QStringLiteral("no: ") + orDash(access.detail);
}

QStringList portListing(const std::vector<SerialPortEntry>& ports, const PortAccessCheck& access)
{
    QStringList lines;
    for (const SerialPortEntry& entry : ports) {
        lines << QStringList{entry.name, orDash(entryDevicePath(entry)), orDash(entry.byIdPath),
                             orDash(entry.description), portAccessText(access(entry))}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

QString readingWithUnit(const MeterReading& reading)
{
    const QString value = valueText(reading.value, reading.decimals);
    const QString unit = functionFacts(reading.mode).unit;
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

QString lineWithVia(const QString& lineShape, const QString& via)
{
    return via.isEmpty() ? lineShape : lineShape + QLatin1Char(' ') + via;
}

QString foundLine(const ProbeResult& result)
{
    const QString heard = result.path + QStringLiteral(": ") + protocolName(result.protocol) +
                          QStringLiteral(", ") +
                          lineWithVia(lineShapeText(result.line), result.via);
    return QStringList{heard, readingWithUnit(result.reading), modeLabel(result.reading.mode)}.join(
        QLatin1Char('\t'));
}

QString notFoundText(const ProbeResult& result, std::span<const std::int32_t> bauds)
{
    QStringList speeds;
    for (const std::int32_t baud : bauds)
        speeds << QString::number(baud);
    const QString at = speeds.join(QStringLiteral(" and ")) + QStringLiteral(" baud");
    switch (result.outcome) {
    case ProbeResult::Outcome::MeterFound:
        break;
    case ProbeResult::Outcome::NoFrame:
        // Garbled characters are what a UART makes of a speed it is not set to.
        return result.garbled
                   ? QStringLiteral("bytes arrived at %1, garbled (framing errors), but no "
                                    "meter frame: a speed no family sends at?")
                         .arg(at)
                   : QStringLiteral("bytes arrived, but no meter frame");
    case ProbeResult::Outcome::Silent:
        // A HID cable powers itself and has no modem lines to hold.
        if (!result.via.isEmpty())
            return QStringLiteral("silent at %1 %2: check that the meter's RS-232 (data) mode "
                                  "is on; a polled meter must be named with --protocol")
                .arg(at, result.via);
        return QStringLiteral("silent at %1: check that the meter's RS-232 (data) mode is on "
                              "and that the cable has power (DTR was held high, RTS low)")
            .arg(at);
    case ProbeResult::Outcome::Failed:
        return result.failure;
    }
    return {};
}

QStringList protocolListing(std::span<const ProtocolFamily* const> families)
{
    auto level = [](bool high) { return high ? QStringLiteral("high") : QStringLiteral("low"); };
    QStringList lines;
    for (const ProtocolFamily* family : families) {
        std::vector<std::int32_t> sorted(family->bauds.begin(), family->bauds.end());
        if (sorted.empty())
            sorted.push_back(family->line.baud);
        std::sort(sorted.begin(), sorted.end());
        QStringList speeds;
        for (const std::int32_t baud : sorted)
            speeds << QString::number(baud);
        const QString last = speeds.takeLast();
        const QString bauds =
            speeds.isEmpty() ? last
                             : speeds.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
        // The speed's text is lineShapeText's: its shape follows the first space.
        const QString shape = lineShapeText(family->line).section(QLatin1Char(' '), 1);
        lines << QStringList{QString::fromLatin1(family->name.data(),
                                                 qsizetype(family->name.size())),
                             bauds + QLatin1Char(' ') + shape,
                             family->hostSends ? QStringLiteral("polled")
                                               : QStringLiteral("streams"),
                             QStringLiteral("DTR %1, RTS %2")
                                 .arg(level(family->line.dtr), level(family->line.rts)),
                             QString::fromUtf8(family->description.data(),
                                               qsizetype(family->description.size()))}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

QStringList consoleNames(const QString& activeConsoleText)
{
    QStringList names =
        activeConsoleText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    names << QStringLiteral("console");
    return names;
}

std::vector<SerialPortEntry> probeCandidates(const std::vector<SerialPortEntry>& ports,
                                             const QStringList& consoleNames)
{
    std::vector<SerialPortEntry> candidates;
    for (const SerialPortEntry& entry : ports) {
        const bool isConsole =
            std::any_of(consoleNames.begin(), consoleNames.end(),
                        [&](const QString& console) { return isSamePort(entry, console); });
        if (!entry.name.isEmpty() && !isConsole)
            candidates.push_back(entry);
    }
    return candidates;
}

QString entryDevicePath(const SerialPortEntry& entry)
{
    return entry.devicePath.isEmpty() ? devicePathFor(entry.name) : entry.devicePath;
}
