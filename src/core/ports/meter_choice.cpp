#include "core/ports/meter_choice.h"

#include "core/shell/app_rules.h"

std::vector<MeterChoice> meterChoices()
{
    std::vector<MeterChoice> choices;
    for (const ProtocolFamily* family : protocolFamilies()) {
        for (const std::int32_t baud : family->bauds)
            choices.push_back({false, family->id, baud == family->line.baud ? 0 : baud});
    }
    choices.push_back({true, DefaultProtocol, 0});
    return choices;
}

LineSettings meterChoiceLine(const MeterChoice& choice)
{
    LineSettings line = protocolFamily(choice.protocol).line;
    if (choice.baud > 0)
        line.baud = choice.baud;
    return line;
}

QString meterChoiceText(const MeterChoice& choice)
{
    const QString dash = QStringLiteral(" \u2014 ");
    if (choice.automatic)
        return QStringLiteral("Auto") + dash + QStringLiteral("found on the port at Start");
    const ProtocolFamily& family = protocolFamily(choice.protocol);
    QString text = protocolName(choice.protocol) + QStringLiteral(", ") +
                   lineShapeText(meterChoiceLine(choice));
    if (!family.description.empty())
        text += dash +
                QString::fromUtf8(family.description.data(), qsizetype(family.description.size()));
    return text;
}

QString portPaneText(const QString& portName, const MeterChoice& choice)
{
    if (portName.isEmpty())
        return portStatusText(portName); // "NO PORT"
    if (choice.automatic)
        return portName + QStringLiteral(",auto");
    return portLineText(portName, meterChoiceLine(choice));
}
