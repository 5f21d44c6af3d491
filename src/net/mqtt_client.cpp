#include "net/mqtt_client.h"

#include "core/broker/acknowledgement_window.h"
#include "net/tls_complaint.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto ConnectTimeout = 10s;
// What a broker may send a publisher that subscribes to nothing: the handshake
// and CONNACK, a PUBACK per publish (with room for a reason string and a TLS
// record's overhead), a PINGRESP now and then.
constexpr std::uint64_t IncomingBase = 256 * 1024;
constexpr std::uint64_t IncomingPerPublish = 1024;
constexpr std::uint64_t IncomingPerSecond = 64;
// The library's own limit on messages in flight, above the publisher's window
// (status and discovery go out beside the readings).
constexpr int LibraryInflight = int(AcknowledgementWindow::DefaultLimit) + 16;

QString errorText(int rc, int savedErrno)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    switch (rc) {
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("the broker did not answer within the keep-alive time");
    case MOSQ_ERR_PROTOCOL:
        return QStringLiteral("the broker broke the MQTT protocol");
    case MOSQ_ERR_MALFORMED_PACKET:
        return QStringLiteral("the broker sent a malformed MQTT packet");
    default:
        break;
    }
    return QString::fromUtf8(mosquitto_strerror(rc));
}

QString connackText(int code, bool mqtt5)
{
    if (mqtt5)
        return MqttClient::reasonText(code);
    QString text = QString::fromUtf8(mosquitto_connack_string(code));
    // "Connection Refused: bad user name or password." -> "bad user name or password"
    const QString lead = QStringLiteral("Connection Refused: ");
    if (text.startsWith(lead))
        text = text.mid(lead.size());
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

void MqttClient::initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

bool MqttClient::isRefusal(int reason)
{
    return reason >= MQTT_RC_UNSPECIFIED;
}

QString MqttClient::reasonText(int reason)
{
    QString text = QString::fromUtf8(mosquitto_reason_string(reason));
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

MqttClient::MqttClient(const PublisherSettings& settings, const QString& clientId, const Will& will,
                       Version version, int wakeFd, const std::atomic<bool>& stopping)
    : settings_(settings), mqtt5_(version == Version::Mqtt5), wakeFd_(wakeFd), stopping_(stopping)
{
    const PublisherSettings& s = settings_;
    mosq_ = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!mosq_)
        return;
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION,
                         mqtt5_ ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(mosq_, LibraryInflight);
    mosquitto_connect_v5_callback_set(
        mosq_, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            static_cast<MqttClient*>(self)->connack_ = rc;
        });
    mosquitto_publish_v5_callback_set(
        mosq_, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
            auto* client = static_cast<MqttClient*>(self);
            if (client->acknowledged_)
                client->acknowledged_(mid, reason);
        });
    mosquitto_disconnect_v5_callback_set(
        mosq_, [](mosquitto*, void* self, int reason, const mosquitto_property*) {
            static_cast<MqttClient*>(self)->disconnectReason_ = reason;
        });
    // The library says there why TLS failed (the certificate's complaint).
    mosquitto_log_callback_set(mosq_, [](mosquitto* m, void* self, int level, const char* text) {
        if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
            return;
        auto* client = static_cast<MqttClient*>(self);
        // The library checks the host name itself and says so in its own words;
        // OpenSSL then knows only "unspecified certificate verification error".
        static const QString hostMismatch =
            QStringLiteral("the broker's certificate: it does not name the host dialled");
        if (std::strstr(text, "host name verification failed")) {
            client->lastLog_ = hostMismatch;
            return;
        }
        if (client->lastLog_ == hostMismatch)
            return;
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify
        // failed" says only that; the check's own result says why.
        if (const QString why = tlsVerifyComplaint(mosquitto_ssl_get(m)); !why.isEmpty())
            client->lastLog_ = QStringLiteral("the broker's certificate: ") + why;
        else if (!client->lastLog_.startsWith(QStringLiteral("the broker's")))
            client->lastLog_ = QString::fromUtf8(text);
    });
    if (mqtt5_)
        askForSmallPackets();
    mosquitto_will_set(mosq_, will.topic.constData(), int(will.payload.size()),
                       will.payload.constData(), 1, true);
    if (!s.broker.user.isEmpty()) {
        const QByteArray user = s.broker.user.toUtf8();
        const QByteArray password = s.password ? s.password->toUtf8() : QByteArray();
        mosquitto_username_pw_set(mosq_, user.constData(),
                                  s.password ? password.constData() : nullptr);
    }
    if (s.broker.tls) {
        if (s.caFile.isEmpty()) {
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = s.caFile.toLocal8Bit();
            mosquitto_tls_set(mosq_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        mosquitto_tls_opts_set(mosq_, 1 /* verify the server */, nullptr, nullptr);
    }
}

// libmosquitto sends CONNECT properties only from its blocking connect, which
// would hold a Stop for as long as the network takes. It keeps them on the
// handle, though, and its asynchronous connect sends what the handle holds: so
// they are handed over by a call that stops short of connecting (a port of -1
// is refused once they are kept). A test reads them on the wire.
void MqttClient::askForSmallPackets()
{
    mosquitto_property* properties = nullptr;
    if (mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                     LargestIncomingPacket) != MOSQ_ERR_SUCCESS)
        return;
    constexpr int NoPort = -1;
    mosquitto_connect_bind_v5(mosq_, "", NoPort, int(settings_.keepAlive.count()), nullptr,
                              properties);
    mosquitto_property_free_all(&properties);
}

MqttClient::~MqttClient()
{
    if (mosq_)
        mosquitto_destroy(mosq_);
}

MqttClient::Outcome MqttClient::connect(const QString& address, QString& why)
{
    if (!mosq_) {
        why = QStringLiteral("cannot make a client: %1").arg(errorText(MOSQ_ERR_ERRNO, errno));
        return Outcome::Failed;
    }
    errno = 0;
    opened_ = Clock::now();
    const int rc = mosquitto_connect_async(mosq_, address.toUtf8().constData(),
                                           settings_.broker.port, int(settings_.keepAlive.count()));
    if (rc != MOSQ_ERR_SUCCESS) {
        why = failureText(rc, errno);
        return Outcome::Failed;
    }
    // A TLS link's packets cannot be seen on the way: the byte budget holds it.
    if (!relay_.attach(mosquitto_socket(mosq_), settings_.broker.tls
                                                    ? std::nullopt
                                                    : std::optional(LargestIncomingPacket))) {
        why = errorText(MOSQ_ERR_ERRNO, errno);
        return Outcome::Failed;
    }
    const auto deadline = Clock::now() + ConnectTimeout;
    while (connack_ < 0) {
        if (stopping_)
            return Outcome::Stopped;
        if (Clock::now() > deadline) {
            why = QStringLiteral("no answer within %1 s").arg(ConnectTimeout.count());
            return Outcome::Failed;
        }
        if (!step(100ms, why)) {
            if (connack_ > 0)
                break; // refused: the broker closes the connection after saying why
            return Outcome::Failed;
        }
    }
    if (mqtt5_ && (connack_ == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION ||
                   connack_ == CONNACK_REFUSED_PROTOCOL_VERSION))
        return Outcome::OldProtocol;
    if (connack_ != 0) {
        why = connackText(connack_, mqtt5_);
        return Outcome::Refused;
    }
    return Outcome::Connected;
}

bool MqttClient::step(std::chrono::milliseconds timeout, QString& why)
{
    const int sock = mosquitto_socket(mosq_);
    if (sock < 0) {
        why = closedText();
        return false;
    }
    pollfd fds[4] = {{wakeFd_, POLLIN, 0},
                     {},
                     {},
                     {sock, short(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0}};
    relay_.prepare(fds[1], fds[2]);
    const int ready = ::poll(fds, 4, int(timeout.count()));
    if (ready < 0 && errno != EINTR) {
        why = errorText(MOSQ_ERR_ERRNO, errno);
        return false;
    }
    if (fds[0].revents & POLLIN) {
        eventfd_t count;
        eventfd_read(wakeFd_, &count);
    }
    if (!relayed(why))
        return false;
    int rc = MOSQ_ERR_SUCCESS;
    errno = 0;
    if (fds[3].revents & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (fds[3].revents & POLLOUT))
        rc = mosquitto_loop_write(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) {
        why = failureText(rc, errno);
        if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
            why = closedText();
        return false;
    }
    return true;
}

int MqttClient::publish(const QByteArray& topic, const QByteArray& payload, bool retain)
{
    int mid = -1;
    errno = 0;
    const int rc = mosquitto_publish(mosq_, &mid, topic.constData(), int(payload.size()),
                                     payload.constData(), 1, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        lastRc_ = rc;
        lastErrno_ = errno;
        return -1;
    }
    ++published_;
    return mid;
}

QString MqttClient::publishFailure() const
{
    return failureText(lastRc_, lastErrno_);
}

void MqttClient::disconnect()
{
    mosquitto_disconnect(mosq_);
    mosquitto_loop_write(mosq_, 1);
    relay_.flush();
}

// The library's code in words; for TLS, the complaint it logged.
QString MqttClient::failureText(int rc, int savedErrno) const
{
    if (rc == MOSQ_ERR_TLS && !lastLog_.isEmpty())
        return QStringLiteral("TLS: ") + lastLog_;
    return errorText(rc, savedErrno);
}

// Passes bytes between the library and the broker. A publisher is due only
// small answers, so a broker (or anyone on the path of a plain link) that sends
// far more, or announces a packet larger than it may send, is cut off before
// the bytes cost memory.
bool MqttClient::relayed(QString& why)
{
    switch (relay_.pump(incomingDue())) {
    case BrokerRelay::State::Connecting:
    case BrokerRelay::State::Open:
        // Once the broker has answered, the library reads what came before a
        // reset (a refusal's acknowledgement, say), then the end.
        if (connack_ >= 0 || relay_.error() == 0)
            return true;
        why = networkErrorText();
        return false;
    case BrokerRelay::State::Failed:
        why = networkErrorText();
        return false;
    case BrokerRelay::State::TooMuch:
        break;
    }
    // No figures: the same fault says the same words, and is said once.
    why = QStringLiteral("the broker sent more than a publisher is due (a packet larger "
                         "than it may send): connection dropped");
    return false;
}

std::uint64_t MqttClient::incomingDue() const
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - opened_).count();
    return IncomingBase + IncomingPerPublish * published_ +
           IncomingPerSecond * std::uint64_t(std::max<long long>(0, seconds));
}

// A reset before the broker's first answer: most often the wrong kind of port.
QString MqttClient::resetText() const
{
    if (connack_ >= 0)
        return QString::fromLocal8Bit(std::strerror(ECONNRESET));
    return settings_.broker.tls
               ? QStringLiteral("the connection was reset during the TLS handshake (a "
                                "plain MQTT port? use mqtt://)")
               : QStringLiteral("the connection was reset before the broker answered (a "
                                "TLS port? use mqtts://)");
}

QString MqttClient::networkErrorText() const
{
    return relay_.error() == ECONNRESET ? resetText()
                                        : QString::fromLocal8Bit(std::strerror(relay_.error()));
}

// Why the connection ended when the broker (or the network) closed it.
QString MqttClient::closedText() const
{
    if (disconnectReason_ >= MQTT_RC_UNSPECIFIED)
        return QStringLiteral("the broker closed the connection: %1")
            .arg(reasonText(disconnectReason_));
    if (connack_ < 0 && settings_.broker.tls && !lastLog_.isEmpty())
        return QStringLiteral("TLS: ") + lastLog_;
    if (relay_.error() != 0)
        return networkErrorText();
    if (connack_ < 0)
        return QStringLiteral("the connection closed before the broker answered");
    return QStringLiteral("connection lost");
}
