/*
 * Lists the serial ports Qt reports, then the HID cables, as entries of one kind. Each serial port
 * gets a description built from its adapter's texts and a stable name found by following links
 * back to the same device node.
 */
#include "link/port_discovery.h"

#include "link/hid_cable_discovery.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

// "FT232R USB UART (FTDI)": the maker only where the description leaves it out.
QString adapterDescription(const QSerialPortInfo& info)
{
    const QString description = info.description().trimmed();
    const QString maker = info.manufacturer().trimmed();
    // Case is ignored: the maker "FTDI" is not added to "ftdi cable".
    if (maker.isEmpty() || description.contains(maker, Qt::CaseInsensitive))
        return description;
    if (description.isEmpty())
        return maker;
    return description + QStringLiteral(" (") + maker + QLatin1Char(')');
}

} // namespace

QString stableNameFor(const QString& devicePath, const QString& byIdDir)
{
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // Without this, an empty path would equal that of a dangling link, whose canonical path is
    // empty too.
    if (device.isEmpty())
        return {};
    const QDir dir(byIdDir);
    // QDir::System is needed to list links to device nodes, which are not regular files.
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == device)
            return link.absoluteFilePath();
    }
    return {};
}

std::vector<SerialPortEntry> discoverPorts()
{
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.push_back({info.portName(), info.systemLocation(),
                         stableNameFor(info.systemLocation()), adapterDescription(info)});
    }
    // A meter's HID cable is a port like any other, after the ttys.
    for (SerialPortEntry& cable : hidCablePorts())
        ports.push_back(std::move(cable));
    return ports;
}
