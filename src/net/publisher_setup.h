#pragma once

// From the command line's MQTT options to a publisher's settings: the password
// read from its file or the environment, the CA file checked, the meter's id
// taken from the port. Done before the port is opened, so that a mistake costs
// nothing (exit 2).

#include "core/options/mqtt_options.h"
#include "net/publisher_settings.h"

#include <QString>

struct PublisherSetup {
    bool ok = false;
    PublisherSettings settings;
    QString error;   // says what is wrong, never the password
    QString warning; // worth a word, not an end ("the password file can be read by others")
};

// `environmentPassword` is ORVEX_MQTT_PASSWORD's value, if it is set: the file
// wins over it. `portName` names the meter unless --meter-id does.
PublisherSetup preparePublisher(const MqttOptions& options, const QString& portName,
                                const std::optional<QString>& environmentPassword);

// The port's stable name under `byIdDir` (/dev/serial/by-id) if one leads to it,
// else its device's name, made safe for a topic.
QString meterIdForPort(const QString& portName,
                       const QString& byIdDir = QStringLiteral("/dev/serial/by-id"));
