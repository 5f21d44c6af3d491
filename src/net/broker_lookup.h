#pragma once

// The broker's addresses for its host name, looked up on a thread of its own
// that nobody joins: the system's resolver may take as long as it likes (a dead
// DNS server: many seconds) while the publisher stays free to stop at once.

#include "net/publisher_settings.h"

#include <QStringList>

#include <chrono>
#include <functional>

class BrokerLookup {
public:
    struct Result {
        QStringList addresses; // numeric; empty: `error` says why
        QString error;
        bool stopped = false; // `stopping` said so before the answer came
    };

    // A numeric host is its own answer. Otherwise `resolver` (empty: the
    // system's) runs on a detached thread, which calls `wake` when it is done;
    // meanwhile `sleep` waits (for a wake-up or a short while) and `stopping` is
    // asked after each wait. No answer within `timeout` is a failure.
    static Result resolve(const QString& host, const BrokerResolver& resolver,
                          std::function<void()> wake, const std::function<bool()>& stopping,
                          const std::function<void(std::chrono::milliseconds)>& sleep,
                          std::chrono::milliseconds timeout);

    // getaddrinfo: every address of `host`, IPv4 and IPv6 as the system prefers.
    static QStringList systemResolve(const QString& host, QString& error);
};
