#pragma once

// Keeps a publisher connected to its broker: looks the broker's name up (on a
// thread nobody waits for), connects through a fresh MqttClient each time (MQTT
// 5, or 3.1.1 to a broker that knows no more, said once), hands an accepted
// connection to its user for as long as it lasts, and after a failure waits
// before the next attempt, backing off from the first delay to the last. A
// broker that accepts and soon drops is a failure like any other; after such a
// connection the next is said only once it holds a while. Runs on the
// publisher's thread and ends promptly once `stopping` says so.

#include "net/mqtt_client.h"
#include "net/publisher_settings.h"
#include "net/wake_signal.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class BrokerConnection {
public:
    // What the connection asks of, and tells, its user; all on the running thread.
    class User {
    public:
        virtual ~User() = default;
        // The broker accepted `client`: use it until the connection breaks
        // (false, `why` says how) or the work is done and the client has said
        // goodbye (true). `turn` is to be run at every turn, at least once a
        // second: it says connected() when that is due.
        virtual bool serve(MqttClient& client, const std::function<void()>& turn, QString& why) = 0;
        virtual void connected() = 0;
        // Could not reach the broker, or the connection broke; tried again.
        virtual void unreachable(const QString& why) = 0;
        // The broker answered and refused this client; tried again.
        virtual void refused(const QString& why) = 0;
        // Worth saying once.
        virtual void note(const QString& text) = 0;
        // At each wake-up while waiting for the next attempt.
        virtual void waiting() = 0;
    };

    // `wake` is shared with the name lookup, which may outlive this.
    BrokerConnection(const PublisherSettings& settings, const QString& clientId,
                     const MqttClient::Will& will, std::shared_ptr<WakeSignal> wake,
                     const std::atomic<bool>& stopping);

    // Until a stop, or until `user.serve` says the work is done.
    void run(User& user);

private:
    const PublisherSettings& settings_;
    const QString clientId_;
    const MqttClient::Will will_;
    const std::shared_ptr<WakeSignal> wake_;
    const std::atomic<bool>& stopping_;
};
