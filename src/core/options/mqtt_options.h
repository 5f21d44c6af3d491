#pragma once

// The options both programs take to publish readings to an MQTT broker. Each
// program lists them in its own option table (mqttOptionSpec) and hands their
// values here, so that both read and check them the same way.

#include "core/broker/broker_url.h"
#include "core/options/option_table.h"

#include <QString>

#include <cstddef>
#include <optional>

inline constexpr std::size_t MaxMqttQueue = 10000000;

struct MqttOptions {
    std::optional<BrokerUrl> broker; // --mqtt: publishing is on
    QString caFile;                  // --mqtt-ca
    QString passwordFile;            // --mqtt-password-file
    QString meterId;                 // --meter-id: empty: from the port
    bool discovery = true;           // --no-discovery turns it off
    std::size_t queueCapacity = 0;   // --mqtt-queue: 0: the publisher's default
};

enum class MqttOption { Mqtt, Ca, PasswordFile, MeterId, NoDiscovery, Queue };
inline constexpr MqttOption AllMqttOptions[] = {MqttOption::Mqtt,         MqttOption::Ca,
                                                MqttOption::PasswordFile, MqttOption::MeterId,
                                                MqttOption::NoDiscovery,  MqttOption::Queue};

// The table row for `which`, numbered `option` in the program's own enum.
OptionSpec mqttOptionSpec(int option, MqttOption which);

// Takes one option's value; the mistake, or empty.
QString applyMqttOption(MqttOptions& options, MqttOption which, const QString& value);

// Whether any of the options was given: each leaves a value no default has.
bool anyMqttOptionGiven(const MqttOptions& options);

// Options that need --mqtt without it; empty when all is well. (--meter-id
// also names the meter in influx lines.)
QString mqttCombinationMistake(const MqttOptions& options);
