/*
 * Small stateless rules that turn a screen width, port list or port name into the value the shell
 * uses.
 */
#include "core/shell/app_rules.h"

#include "core/system/byte_path.h"

QSize mainWindowSize(int screenWidth)
{
    // Exactly 800 pixels still gives the 800 width; 801 gives 930.
    return {screenWidth > 800 ? 930 : 800, 580};
}

QString firstUsablePort(const QStringList& listedPorts)
{
    for (const QString& name : listedPorts) {
        if (!name.isEmpty())
            return name;
    }
    // Reached for an empty list and for one holding only empty names.
    return QStringLiteral("COM0");
}

QString devicePathFor(const QString& portName)
{
    return QString::fromLocal8Bit(devicePathBytes(portName.toLocal8Bit()));
}

QString portStatusText(const QString& portName)
{
    if (portName.isEmpty())
        return QStringLiteral("NO PORT");
    return portName + QStringLiteral(",2400,N,8,1");
}
