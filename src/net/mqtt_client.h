#pragma once

// One connection to the broker through libmosquitto: a fresh client handle for
// each attempt, so that nothing the library held from a broken connection is
// sent twice. It sets up the will, the credentials and TLS, connects (MQTT 5,
// or 3.1.1 when asked) and waits for the broker's answer, then does the
// library's reading, writing and keep-alive work one step at a time on its
// owner's thread, waking for the owner's WakeSignal as well. Failures come
// back as the words the publisher says.

#include "net/broker_relay.h"
#include "net/publisher_settings.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

struct mosquitto;

class MqttClient {
public:
    enum class Version { Mqtt5, Mqtt311 };
    enum class Outcome { Connected, Refused, OldProtocol, Failed, Stopped };
    // What the broker says for us when the connection dies.
    struct Will {
        QByteArray topic;
        QByteArray payload;
    };
    // The broker's answer to a publish: its message id, and the reason code
    // (MQTT 5; 0 under 3.1.1).
    using Acknowledged = std::function<void(int messageId, int reason)>;

    // Once per process, before the first client.
    static void initLibrary();

    // `wakeFd` ends a wait early; `stopping` ends the wait for the broker's answer.
    MqttClient(const PublisherSettings& settings, const QString& clientId, const Will& will,
               Version version, int wakeFd, const std::atomic<bool>& stopping);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // `address`: where to connect (a numeric address, or the name itself for TLS,
    // whose certificate check needs it). Waits for the broker's answer.
    Outcome connect(const QString& address, QString& why);
    // One wait on the socket and the wake-up, then the library's reading,
    // writing and keep-alive work (acknowledgements are handed over here).
    // False when the connection is gone, `why` says how.
    bool step(std::chrono::milliseconds timeout, QString& why);
    // QoS 1. The message id, or -1 when the library refuses (publishFailure() says why).
    int publish(const QByteArray& topic, const QByteArray& payload, bool retain);
    QString publishFailure() const;
    // A clean disconnect: the broker then sends no will.
    void disconnect();
    void onAcknowledged(Acknowledged handler) { acknowledged_ = std::move(handler); }

    // The largest packet a broker may send a publisher, which subscribes to
    // nothing: asked for in CONNECT (MQTT 5), and held to on a plain link.
    static constexpr std::uint32_t LargestIncomingPacket = 4096;

    // An acknowledgement's reason code that refuses the publish (128 and up).
    static bool isRefusal(int reason);
    // "Not authorized" -> "not authorized": the words go after a colon.
    static QString reasonText(int reason);

private:
    QString failureText(int rc, int savedErrno) const;
    void askForSmallPackets();
    bool relayed(QString& why);
    std::uint64_t incomingDue() const;
    QString resetText() const;
    QString networkErrorText() const;
    QString closedText() const;

    const PublisherSettings& settings_;
    const bool mqtt5_;
    const int wakeFd_;
    const std::atomic<bool>& stopping_;
    mosquitto* mosq_ = nullptr;
    Acknowledged acknowledged_;
    int connack_ = -1;
    int disconnectReason_ = 0;
    std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
    std::uint64_t published_ = 0;
    BrokerRelay relay_;
    QString lastLog_;
    int lastRc_ = 0;
    int lastErrno_ = 0;
};
