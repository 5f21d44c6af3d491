#pragma once

// How a recorder publishes its readings: the broker, the credentials, the meter
// it speaks for and how much it holds while the broker is away.

#include "core/broker_url.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <optional>

// A day at the fastest sampling rate (120 a minute), with room to spare.
inline constexpr std::size_t DefaultPublishQueue = 200000;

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
};
