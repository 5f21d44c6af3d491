#include "net/broker_connection.h"

#include "net/broker_lookup.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto LookupTimeout = 10s;
// After a connection that ended soon, how long the next must hold to be said.
constexpr auto SteadyToSay = 5s;

} // namespace

BrokerConnection::BrokerConnection(const PublisherSettings& settings, const QString& clientId,
                                   const MqttClient::Will& will, std::shared_ptr<WakeSignal> wake,
                                   const std::atomic<bool>& stopping)
    : settings_(settings), clientId_(clientId), will_(will), wake_(std::move(wake)),
      stopping_(stopping)
{
}

void BrokerConnection::run(User& user)
{
    auto delay = settings_.firstRetry;
    auto version = MqttClient::Version::Mqtt5;
    bool lastWasShort = false; // the last connection ended soon after it was accepted
    std::size_t attempt = 0;
    WakeSignal& wake = *wake_;

    while (!stopping_) {
        QString why;
        // The name is looked up on a thread of its own, which nobody waits for.
        const BrokerLookup::Result found = BrokerLookup::resolve(
            settings_.broker.host, settings_.resolve, [wake = wake_] { wake->wake(); },
            [this] { return stopping_.load(); }, [&wake](auto t) { wake.sleep(t); }, LookupTimeout);
        if (found.stopped)
            return;
        MqttClient client(settings_, clientId_, will_, version, wake.fd(), stopping_);
        MqttClient::Outcome outcome = MqttClient::Outcome::Failed;
        if (found.addresses.isEmpty()) {
            why = found.error;
        } else {
            // TLS checks the certificate against the name given to the library.
            const QString address = settings_.broker.tls
                                        ? settings_.broker.host
                                        : found.addresses[attempt % found.addresses.size()];
            ++attempt;
            outcome = client.connect(address, why);
        }
        switch (outcome) {
        case MqttClient::Outcome::Stopped:
            return;
        case MqttClient::Outcome::OldProtocol:
            version = MqttClient::Version::Mqtt311;
            user.note(QStringLiteral(
                "the broker speaks MQTT 3.1.1 only: a reading it refuses cannot be told "
                "from one it took"));
            continue; // at once, in 3.1.1
        case MqttClient::Outcome::Refused:
            user.refused(why);
            break;
        case MqttClient::Outcome::Failed:
            user.unreachable(why);
            break;
        case MqttClient::Outcome::Connected: {
            const auto accepted = Clock::now();
            // After a connection that did not last, the next is said only once
            // it holds a while: a flapping broker is one state, not two a cycle.
            const auto sayAt = accepted + (lastWasShort ? SteadyToSay : Clock::duration::zero());
            bool said = false;
            const std::function<void()> sayConnected = [&] {
                if (said || Clock::now() < sayAt)
                    return;
                said = true;
                user.connected();
            };
            if (user.serve(client, sayConnected, why))
                return;
            // A broker that accepts and soon drops (an id taken over, a flapping
            // peer) is a failure like any other: the delay goes on growing.
            lastWasShort = Clock::now() - accepted < settings_.steadyAfter;
            if (!lastWasShort)
                delay = settings_.firstRetry;
            else
                why += QStringLiteral(" soon after the broker accepted the connection");
            user.unreachable(why);
            break;
        }
        }
        // Back off, awake for a stop and for the user's work meanwhile.
        const auto retryAt = Clock::now() + delay;
        while (!stopping_ && Clock::now() < retryAt) {
            user.waiting();
            wake.sleep(
                std::chrono::duration_cast<std::chrono::milliseconds>(retryAt - Clock::now()));
        }
        delay = std::min(delay * 2, settings_.lastRetry);
    }
}
