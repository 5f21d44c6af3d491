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

void clearBitSevenOfSevenBitLine(std::span<std::uint8_t> chars, std::uint8_t dataBits)
{
    if (dataBits != 7)
        return;
    for (std::uint8_t& c : chars)
        c &= 0x7F;
}
