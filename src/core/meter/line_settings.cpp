#include "core/meter/line_settings.h"

QString lineShapeText(const LineSettings& line)
{
    return QString::number(line.baud) + QLatin1Char(' ') + QString::number(line.dataBits) +
           QLatin1Char(char(line.parity)) + QString::number(line.stopBits);
}

QString portLineText(const QString& portName, const LineSettings& line)
{
    const QLatin1Char comma(',');
    return portName + comma + QString::number(line.baud) + comma + QLatin1Char(char(line.parity)) +
           comma + QString::number(line.dataBits) + comma + QString::number(line.stopBits);
}
