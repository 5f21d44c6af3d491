#pragma once

// Where readings are published: mqtt://[user@]host[:port][/prefix] or mqtts://
// for TLS. Parsed before anything opens, so that a mistake costs nothing.

#include <QString>

inline constexpr int MqttPort = 1883;
inline constexpr int MqttTlsPort = 8883;
inline constexpr const char* DefaultTopicPrefix = "orvex";

struct BrokerUrl {
    bool tls = false;
    QString host; // a name, an IPv4 address or an IPv6 address (without brackets)
    int port = MqttPort;
    QString user;                                             // empty: no user name
    QString prefix = QString::fromLatin1(DefaultTopicPrefix); // topic levels, no slash at the ends

    friend bool operator==(const BrokerUrl&, const BrokerUrl&) = default;
};

struct BrokerUrlParse {
    bool ok = false;
    BrokerUrl url;
    QString error; // what is wrong, for "option '--mqtt' ...: <error>"
};

// A password in the URL is refused: a command line is seen by every user of the
// machine (ps), so the password comes from a file or the environment only.
BrokerUrlParse parseBrokerUrl(const QString& text);

// "mqtts://user@host:8883/prefix": the URL as it may be shown (it holds no password).
QString brokerUrlText(const BrokerUrl& url);
