#pragma once

// How a recorder publishes its readings: the broker, the credentials, the meter
// it speaks for and how much it holds while the broker is away.

#include "core/broker/broker_url.h"

#include <QString>

#include <QStringList>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

// A day at the fastest sampling rate (120 a minute), with room to spare.
inline constexpr std::size_t DefaultPublishQueue = 200000;

// The broker's numeric addresses for its host name, or none and why. Runs on a
// thread of its own, which a stop does not wait for: it may take as long as the
// system's resolver does. Tests put a slow or failing one here.
using BrokerResolver = std::function<QStringList(const QString& host, QString& error)>;

struct PublisherSettings {
    BrokerUrl broker;
    std::optional<QString> password; // from a file or the environment, never a command line
    QString caFile;                  // mqtts: trust this CA; empty: the system's CA store
    QString meterId;                 // topic-safe
    bool discovery = true;           // announce Home Assistant sensors
    std::size_t queueCapacity = DefaultPublishQueue;
    std::chrono::seconds keepAlive{30};
    std::chrono::seconds firstRetry{1}; // reconnects back off from this ...
    std::chrono::seconds lastRetry{30}; // ... to this
    // A connection that ends sooner than this after the broker accepted it counts
    // as a failure: the delay before the next one goes on growing.
    std::chrono::seconds steadyAfter{60};
    QString hostName;       // in the client id and the status; empty: this machine's
    BrokerResolver resolve; // empty: the system's resolver (getaddrinfo)
};
