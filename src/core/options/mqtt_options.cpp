#include "core/options/mqtt_options.h"

#include "core/broker/broker_topics.h"

OptionSpec mqttOptionSpec(int option, MqttOption which)
{
    switch (which) {
    case MqttOption::Mqtt:
        return {option, nullptr, "--mqtt", "URL",
                "Publish every recorded reading to this MQTT broker: mqtt://[user@]host[:port]"
                "[/prefix], or mqtts:// for TLS (the prefix of the topics is orvex unless "
                "given). The password comes from --mqtt-password-file or ORVEX_MQTT_PASSWORD, "
                "never from the command line."};
    case MqttOption::Ca:
        return {option, nullptr, "--mqtt-ca", "FILE",
                "With mqtts://, trust the broker's certificate if this CA (PEM) signed it, "
                "instead of the system's CA store."};
    case MqttOption::PasswordFile:
        return {option, nullptr, "--mqtt-password-file", "FILE",
                "Read the broker's password from the first line of FILE."};
    case MqttOption::MeterId:
        return {option, nullptr, "--meter-id", "ID",
                "Name the meter ID in the topics and influx lines (letters, digits, - and _) "
                "instead of the port's /dev/serial/by-id name or its device name."};
    case MqttOption::NoDiscovery:
        return {option, nullptr, "--no-discovery", nullptr,
                "Announce no Home Assistant sensors on the broker."};
    case MqttOption::Queue:
        return {option, nullptr, "--mqtt-queue", "N",
                "Hold at most N readings while the broker is away (200000, a day at 120 a "
                "minute); beyond that the oldest are dropped and counted."};
    }
    return {option, nullptr, "", nullptr, ""};
}

QString applyMqttOption(MqttOptions& options, MqttOption which, const QString& value)
{
    switch (which) {
    case MqttOption::Mqtt: {
        const BrokerUrlParse parsed = parseBrokerUrl(value);
        if (!parsed.ok)
            return QStringLiteral("option '--mqtt': %1").arg(parsed.error);
        options.broker = parsed.url;
        return {};
    }
    case MqttOption::Ca:
        if (value.isEmpty())
            return QStringLiteral("option '--mqtt-ca' needs a file name");
        options.caFile = value;
        return {};
    case MqttOption::PasswordFile:
        if (value.isEmpty())
            return QStringLiteral("option '--mqtt-password-file' needs a file name");
        options.passwordFile = value;
        return {};
    case MqttOption::MeterId:
        if (value.isEmpty() || topicSafeId(value) != value) {
            return QStringLiteral("option '--meter-id' needs letters, digits, - and _ only, "
                                  "such as '%1', not '%2'")
                .arg(topicSafeId(value), value);
        }
        options.meterId = value;
        return {};
    case MqttOption::NoDiscovery:
        options.discovery = false;
        return {};
    case MqttOption::Queue: {
        bool ok = false;
        const qulonglong n = value.toULongLong(&ok);
        if (!ok || n < 1 || n > MaxMqttQueue)
            return QStringLiteral("option '--mqtt-queue' needs a number of readings from 1 to "
                                  "%1, not '%2'")
                .arg(MaxMqttQueue)
                .arg(value);
        options.queueCapacity = std::size_t(n);
        return {};
    }
    }
    return {};
}

bool anyMqttOptionGiven(const MqttOptions& options)
{
    return options.broker || !options.caFile.isEmpty() || !options.passwordFile.isEmpty() ||
           !options.meterId.isEmpty() || !options.discovery || options.queueCapacity;
}

QString mqttCombinationMistake(const MqttOptions& options)
{
    if (options.broker)
        return {};
    const char* without = !options.caFile.isEmpty()         ? "--mqtt-ca"
                          : !options.passwordFile.isEmpty() ? "--mqtt-password-file"
                          : !options.discovery              ? "--no-discovery"
                          : options.queueCapacity           ? "--mqtt-queue"
                                                            : nullptr;
    if (!without)
        return {};
    return QStringLiteral("option '%1' needs --mqtt URL").arg(QLatin1String(without));
}
