#include "net/reading_publisher.h"

#include "core/broker/bounded_queue.h"
#include "core/broker/broker_topics.h"
#include "core/record/record_row.h"
#include "net/broker_lookup.h"
#include "net/incoming_guard.h"
#include "net/tls_complaint.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QMetaObject>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <linux/tcp.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Readings handed to the client library and not yet acknowledged. Enough to keep
// a loopback or LAN link busy; few enough that a reconnect resends little.
constexpr std::size_t SendWindow = 64;
constexpr auto ConnectTimeout = 10s;
constexpr auto DropReportEvery = 10s;
constexpr auto OfflineAckWait = 1s;
// What a broker may send a publisher that subscribes to nothing: the handshake
// and CONNACK, a PUBACK per publish (with room for a reason string and a TLS
// record's overhead), a PINGRESP now and then.
constexpr std::uint64_t IncomingBase = 256 * 1024;
constexpr std::uint64_t IncomingPerPublish = 1024;
constexpr std::uint64_t IncomingPerSecond = 64;
// After a connection that ended soon, how long the next must hold to be said.
constexpr auto SteadyToSay = 5s;
// How long stop() waits for a thread that is not delivering (it may hang in a
// name lookup): it is then left to end on its own.
constexpr auto StopBound = 1s;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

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

// "Not authorized" -> "not authorized": the words go after a colon.
QString reasonText(int reasonCode)
{
    QString text = QString::fromUtf8(mosquitto_reason_string(reasonCode));
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

QString connackText(int code, bool mqtt5)
{
    if (mqtt5)
        return reasonText(code);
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

// What the publisher and its network thread share. The thread holds it too, so
// a thread left behind by stop() (in a name lookup that hangs) still has all it
// touches; it reports to the publisher only while the publisher lives.
struct ReadingPublisher::Shared {
    struct Queued {
        MeterReading reading;
        std::uint64_t index = 0;
        LocalTime time;
    };

    explicit Shared(const PublisherSettings& s)
        : settings(s), queue(s.queueCapacity), wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Shared()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    void wake()
    {
        if (wakeFd >= 0)
            eventfd_write(wakeFd, 1);
    }
    // Waits for a wake-up at most `timeout`.
    void sleep(std::chrono::milliseconds timeout)
    {
        pollfd wakeUp{wakeFd, POLLIN, 0};
        if (::poll(&wakeUp, 1, int(std::max<long long>(1, timeout.count()))) > 0) {
            eventfd_t count;
            eventfd_read(wakeFd, &count);
        }
    }

    // Runs `emitIt(publisher)` on the publisher's thread, if it still lives.
    template <typename Emit> void post(Emit emitIt)
    {
        std::lock_guard lock(ownerMutex);
        if (owner) {
            ReadingPublisher* to = owner;
            QMetaObject::invokeMethod(
                to, [to, emitIt] { emitIt(to); }, Qt::QueuedConnection);
        }
    }

    const PublisherSettings settings;
    QString clientId;
    QString hostName;
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false}; // connected and delivering
    std::atomic<std::int64_t> graceMs{0};

    mutable std::mutex mutex;
    std::condition_variable ended; // `finished` became true
    bool finished = false;
    BoundedQueue<Queued> queue;
    std::bitset<256> seenModes;
    QString lineState;
    std::uint64_t lineStateVersion = 0;
    std::uint64_t refused = 0;
    std::optional<std::uint64_t> leftAtStop;

    std::mutex ownerMutex;
    ReadingPublisher* owner = nullptr;

    int wakeFd = -1;
};

// One connection attempt and, if the broker accepts it, the session that follows:
// a fresh client handle each time, so nothing the library held from a broken
// connection is sent twice; what was not acknowledged is sent again from the queue.
class ReadingPublisher::Connection {
public:
    enum class Outcome { Connected, Refused, OldProtocol, Failed, Stopped };

    Connection(Shared& shared, int protocol) : shared_(shared), mqtt5_(protocol == MQTT_PROTOCOL_V5)
    {
        const PublisherSettings& s = shared_.settings;
        mosq_ = mosquitto_new(shared_.clientId.toUtf8().constData(), true, this);
        if (!mosq_)
            return;
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, protocol);
        mosquitto_max_inflight_messages_set(mosq_, SendWindow + 16);
        mosquitto_connect_v5_callback_set(
            mosq_, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
                static_cast<Connection*>(self)->connack_ = rc;
            });
        mosquitto_publish_v5_callback_set(
            mosq_, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
                static_cast<Connection*>(self)->acknowledged(mid, reason);
            });
        mosquitto_disconnect_v5_callback_set(
            mosq_, [](mosquitto*, void* self, int reason, const mosquitto_property*) {
                static_cast<Connection*>(self)->disconnectReason_ = reason;
            });
        // The library says there why TLS failed (the certificate's complaint).
        mosquitto_log_callback_set(
            mosq_, [](mosquitto* m, void* self, int level, const char* text) {
                if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
                    return;
                auto* connection = static_cast<Connection*>(self);
                // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify
                // failed" says only that; the check's own result says why.
                if (const QString why = tlsVerifyComplaint(mosquitto_ssl_get(m)); !why.isEmpty())
                    connection->lastLog_ = QStringLiteral("the broker's certificate: ") + why;
                else if (!connection->lastLog_.startsWith(QStringLiteral("the broker's")))
                    connection->lastLog_ = QString::fromUtf8(text);
            });
        statusTopic_ = statusTopic(s.broker.prefix, s.meterId).toUtf8();
        readingTopic_ = readingTopic(s.broker.prefix, s.meterId).toUtf8();
        const QByteArray will = offlineWill(s.meterId, shared_.hostName);
        mosquitto_will_set(mosq_, statusTopic_.constData(), int(will.size()), will.constData(), 1,
                           true);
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

    ~Connection()
    {
        if (mosq_)
            mosquitto_destroy(mosq_);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // `address`: where to connect (a numeric address, or the name itself for TLS,
    // whose certificate check needs it).
    Outcome connect(const QString& address, QString& why)
    {
        if (!mosq_) {
            why = QStringLiteral("cannot make a client: %1").arg(errorText(MOSQ_ERR_ERRNO, errno));
            return Outcome::Failed;
        }
        const PublisherSettings& s = shared_.settings;
        errno = 0;
        opened_ = Clock::now();
        const int rc = mosquitto_connect_async(mosq_, address.toUtf8().constData(), s.broker.port,
                                               int(s.keepAlive.count()));
        if (rc != MOSQ_ERR_SUCCESS) {
            why = failureText(rc, errno);
            return Outcome::Failed;
        }
        const auto deadline = Clock::now() + ConnectTimeout;
        while (connack_ < 0) {
            if (shared_.stopping)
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

    // Publishes until the connection breaks (false, `why` says how) or a stop
    // was asked for and the queue is delivered or the grace is over (true).
    // `tick` runs at every turn (at least once a second).
    template <typename Tick> bool serve(QString& why, Tick tick)
    {
        {
            std::lock_guard lock(shared_.mutex);
            next_ = shared_.queue.firstNumber(); // what the last connection left unacknowledged
        }
        publishStatus(true);
        std::optional<Clock::time_point> graceEnd;
        for (;;) {
            tick();
            if (!sendWhatWaits())
                return lost(why);
            if (shared_.stopping) {
                if (!graceEnd)
                    graceEnd = Clock::now() + std::chrono::milliseconds(shared_.graceMs.load());
                bool delivered = false;
                {
                    std::lock_guard lock(shared_.mutex);
                    delivered = shared_.queue.empty();
                }
                if (delivered || Clock::now() >= *graceEnd)
                    return true;
            }
            if (!step(shared_.stopping ? 50ms : 1000ms, why))
                return false;
        }
    }

    // Says "offline" (retained: a clean disconnect sends no will) and disconnects.
    void finish()
    {
        QString ignored;
        const int mid = publishStatus(false);
        const auto deadline = Clock::now() + OfflineAckWait;
        while (mid >= 0 && !otherAcknowledged_.count(mid) && Clock::now() < deadline) {
            if (!step(50ms, ignored))
                return;
        }
        mosquitto_disconnect(mosq_);
        mosquitto_loop_write(mosq_, 1);
    }

private:
    bool lost(QString& why)
    {
        if (why.isEmpty())
            why = failureText(lastRc_, lastErrno_);
        return false;
    }

    // The library's code in words; for TLS, the complaint it logged.
    QString failureText(int rc, int savedErrno) const
    {
        if (rc == MOSQ_ERR_TLS && !lastLog_.isEmpty())
            return QStringLiteral("TLS: ") + lastLog_;
        return errorText(rc, savedErrno);
    }

    // One wait on the socket and the wake-up, then the library's reading,
    // writing and keep-alive work. False when the connection is gone.
    bool step(std::chrono::milliseconds timeout, QString& why)
    {
        const int sock = mosquitto_socket(mosq_);
        if (sock < 0) {
            why = closedText();
            return false;
        }
        pollfd fds[2] = {{shared_.wakeFd, POLLIN, 0},
                         {sock, short(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0}};
        const int ready = ::poll(fds, 2, int(timeout.count()));
        if (ready < 0 && errno != EINTR) {
            why = errorText(MOSQ_ERR_ERRNO, errno);
            return false;
        }
        if (fds[0].revents & POLLIN) {
            eventfd_t count;
            eventfd_read(shared_.wakeFd, &count);
        }
        if (connack_ < 0 && (fds[1].revents & (POLLERR | POLLHUP))) {
            // A connect that failed: the socket holds the reason.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size);
            why = error == ECONNRESET ? resetText()
                  : error             ? QString::fromLocal8Bit(std::strerror(error))
                                      : closedText();
            return false;
        }
        int rc = MOSQ_ERR_SUCCESS;
        errno = 0;
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) {
            guard_.arm(sock, incomingDue());
            rc = mosquitto_loop_read(mosq_, 1);
            guard_.disarm();
        }
        if (!withinIncomingBudget(sock, why))
            return false;
        if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT))
            rc = mosquitto_loop_write(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = failureText(rc, errno);
            if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
                why = closedText();
            else if (rc == MOSQ_ERR_ERRNO && errno == ECONNRESET && connack_ < 0)
                why = resetText();
            return false;
        }
        return true;
    }

    // A publisher is due only small answers, so a broker (or anyone on the path
    // of a plain link) that sends far more is cut off before the bytes cost
    // memory: the guard watches each read, and the count is checked after it.
    bool withinIncomingBudget(int sock, QString& why) const
    {
        if (IncomingGuard::bytesReceived(sock) <= incomingDue() && !guard_.tripped())
            return true;
        // No figures: the same fault says the same words, and is said once.
        why = QStringLiteral("the broker sent more than a publisher is due (a packet larger "
                             "than it may send): connection dropped");
        return false;
    }

    std::uint64_t incomingDue() const
    {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - opened_).count();
        return IncomingBase + IncomingPerPublish * published_ +
               IncomingPerSecond * std::uint64_t(std::max<long long>(0, seconds));
    }

    // A reset before the broker's first answer: most often the wrong kind of port.
    QString resetText() const
    {
        if (connack_ >= 0)
            return QString::fromLocal8Bit(std::strerror(ECONNRESET));
        return shared_.settings.broker.tls
                   ? QStringLiteral("the connection was reset during the TLS handshake (a "
                                    "plain MQTT port? use mqtt://)")
                   : QStringLiteral("the connection was reset before the broker answered (a "
                                    "TLS port? use mqtts://)");
    }

    // Why the connection ended when the broker (or the network) closed it.
    QString closedText() const
    {
        if (disconnectReason_ >= MQTT_RC_UNSPECIFIED)
            return QStringLiteral("the broker closed the connection: %1")
                .arg(reasonText(disconnectReason_));
        if (connack_ < 0 && shared_.settings.broker.tls && !lastLog_.isEmpty())
            return QStringLiteral("TLS: ") + lastLog_;
        if (connack_ < 0)
            return QStringLiteral("the connection closed before the broker answered");
        return QStringLiteral("connection lost");
    }

    // Discovery for functions first seen, the status when the line changed, then
    // readings up to the window. False when the library refuses a publish.
    bool sendWhatWaits()
    {
        std::vector<ModeIndex> newModes;
        std::vector<std::pair<std::uint64_t, Shared::Queued>> batch;
        bool statusChanged = false;
        {
            std::lock_guard lock(shared_.mutex);
            if (shared_.settings.discovery) {
                const auto fresh = shared_.seenModes & ~announced_;
                for (std::size_t m = 0; m < fresh.size(); ++m)
                    if (fresh[m])
                        newModes.push_back(ModeIndex(m));
                announced_ |= fresh;
            }
            statusChanged = shared_.lineStateVersion != statusVersion_;
            BoundedQueue<Shared::Queued>& queue = shared_.queue;
            if (next_ < queue.firstNumber())
                next_ = queue.firstNumber(); // dropped while they waited
            while (inFlight_.size() + batch.size() < SendWindow && next_ < queue.endNumber()) {
                batch.emplace_back(next_, queue.at(next_));
                ++next_;
            }
        }
        const PublisherSettings& s = shared_.settings;
        for (const ModeIndex mode : newModes) {
            const QByteArray topic = discoveryTopic(s.meterId, mode).toUtf8();
            const QByteArray config = discoveryConfig(s.broker.prefix, s.meterId, mode);
            if (publish(topic, config, true) < 0)
                return false;
        }
        if (statusChanged && publishStatus(true) < 0)
            return false;
        for (const auto& [number, item] : batch) {
            QString line = recordLine(RecordFormat::Jsonl, item.time, item.index, item.reading);
            line.chop(1); // the line break
            const int mid = publish(readingTopic_, line.toUtf8(), false);
            if (mid < 0)
                return false;
            inFlight_[mid] = number;
        }
        return true;
    }

    int publish(const QByteArray& topic, const QByteArray& payload, bool retain)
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
        if (topic != readingTopic_)
            otherTopics_[mid] = topic;
        ++published_;
        return mid;
    }

    int publishStatus(bool online)
    {
        QString line;
        {
            std::lock_guard lock(shared_.mutex);
            line = shared_.lineState;
            statusVersion_ = shared_.lineStateVersion;
        }
        return publish(statusTopic_,
                       statusPayload(online, shared_.settings.meterId, shared_.hostName, line,
                                     LocalTime::now()),
                       true);
    }

    // A PUBACK: the reading is the broker's, or (a reason code from 128 up) the
    // broker refused it: counted and said, not sent again. The queue's front goes
    // as far as every reading before it is answered, so that a reconnect resends
    // only what may not have arrived, in order.
    void acknowledged(int mid, int reason)
    {
        const bool refusedIt = reason >= MQTT_RC_UNSPECIFIED;
        const auto found = inFlight_.find(mid);
        if (found == inFlight_.end()) {
            otherAcknowledged_.insert(mid);
            if (refusedIt)
                sayRefused(QString::fromUtf8(otherTopics_[mid]), reason);
            otherTopics_.erase(mid);
            return;
        }
        acked_.insert(found->second);
        inFlight_.erase(found);
        std::lock_guard lock(shared_.mutex);
        if (refusedIt)
            ++shared_.refused;
        BoundedQueue<Shared::Queued>& queue = shared_.queue;
        while (!acked_.empty() && *acked_.begin() < queue.firstNumber())
            acked_.erase(acked_.begin()); // dropped meanwhile
        while (!acked_.empty() && *acked_.begin() == queue.firstNumber()) {
            acked_.erase(acked_.begin());
            queue.popFront();
        }
        if (refusedIt)
            sayRefused(QString::fromUtf8(readingTopic_), reason, shared_.refused);
    }

    // The first refusal of each kind at once, then the count every few seconds.
    void sayRefused(const QString& topic, int reason, std::uint64_t total = 0)
    {
        const QString why = reasonText(reason);
        const auto now = Clock::now();
        if (why == lastRefusal_ && now - lastRefusalSaid_ < DropReportEvery)
            return;
        lastRefusal_ = why;
        lastRefusalSaid_ = now;
        shared_.post([topic, why, total](ReadingPublisher* p) {
            emit p->publishRefused(topic, why, total);
        });
    }

    Shared& shared_;
    const bool mqtt5_;
    mosquitto* mosq_ = nullptr;
    QByteArray statusTopic_;
    QByteArray readingTopic_;
    int connack_ = -1;
    int disconnectReason_ = 0;
    Clock::time_point opened_ = Clock::now();
    std::uint64_t published_ = 0;
    IncomingGuard guard_;
    QString lastLog_;
    int lastRc_ = MOSQ_ERR_SUCCESS;
    int lastErrno_ = 0;
    std::uint64_t next_ = 0;
    std::map<int, std::uint64_t> inFlight_; // message id -> reading's number
    std::set<std::uint64_t> acked_;         // answered, behind an unanswered one
    std::set<int> otherAcknowledged_;       // status and discovery messages
    std::map<int, QByteArray> otherTopics_; // their topics, until answered
    std::bitset<256> announced_;
    std::uint64_t statusVersion_ = 0;
    QString lastRefusal_;
    Clock::time_point lastRefusalSaid_;
};

ReadingPublisher::ReadingPublisher(const PublisherSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), shared_(std::make_shared<Shared>(settings))
{
    initLibrary();
    shared_->hostName =
        settings.hostName.isEmpty() ? QSysInfo::machineHostName() : settings.hostName;
    shared_->clientId = clientIdFor(settings.meterId, shared_->hostName, randomClientTag());
    shared_->owner = this;
}

ReadingPublisher::~ReadingPublisher()
{
    stop(std::chrono::milliseconds(0));
    std::lock_guard lock(shared_->ownerMutex);
    shared_->owner = nullptr;
}

QString ReadingPublisher::clientId() const
{
    return shared_->clientId;
}

void ReadingPublisher::start()
{
    if (thread_.joinable() || shared_->stopping)
        return;
    thread_ = std::thread([shared = shared_] { run(shared); });
}

void ReadingPublisher::beginStop(std::chrono::milliseconds grace)
{
    if (shared_->stopping.exchange(true))
        return;
    shared_->graceMs = grace.count();
    shared_->wake();
}

void ReadingPublisher::stop(std::chrono::milliseconds grace)
{
    beginStop(grace);
    if (!thread_.joinable())
        return;
    const auto begun = Clock::now();
    std::unique_lock lock(shared_->mutex);
    while (!shared_->finished) {
        const auto limit = begun + (shared_->serving ? grace + StopBound : StopBound);
        if (Clock::now() >= limit)
            break;
        shared_->ended.wait_until(lock, std::min(limit, Clock::now() + 50ms));
    }
    const bool finished = shared_->finished;
    shared_->leftAtStop = shared_->queue.size();
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach(); // holds what it needs; reports to nobody once we are gone
}

void ReadingPublisher::publishReading(const MeterReading& reading, std::uint64_t index,
                                      const LocalTime& time)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push({reading, index, time});
        shared_->seenModes.set(reading.mode);
    }
    shared_->wake();
}

void ReadingPublisher::setLineState(const QString& text)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->lineState = text;
        ++shared_->lineStateVersion;
    }
    shared_->wake();
}

std::uint64_t ReadingPublisher::notPublished() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.dropped() + shared_->refused + shared_->leftAtStop.value_or(0);
}

std::uint64_t ReadingPublisher::refusedReadings() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->refused;
}

std::size_t ReadingPublisher::queued() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

void ReadingPublisher::run(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    const PublisherSettings& settings = s.settings;
    auto delay = settings.firstRetry;
    int protocol = MQTT_PROTOCOL_V5;
    bool lastWasShort = false; // the last connection ended soon after it was accepted
    std::size_t attempt = 0;
    std::uint64_t dropsReported = 0;
    auto lastDropReport = Clock::now() - DropReportEvery;
    const auto reportDrops = [&](bool now) {
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(s.mutex);
            dropped = s.queue.dropped();
        }
        if (dropped == dropsReported || (!now && Clock::now() - lastDropReport < DropReportEvery))
            return;
        dropsReported = dropped;
        lastDropReport = Clock::now();
        s.post([dropped](ReadingPublisher* p) { emit p->readingsDropped(dropped); });
    };
    const auto report = [&](void (ReadingPublisher::*signal)(const QString&), const QString& why) {
        s.post([signal, why](ReadingPublisher* p) { emit(p->*signal)(why); });
    };
    const auto end = [&] {
        reportDrops(true);
        std::uint64_t left = 0;
        {
            std::lock_guard lock(s.mutex);
            left = s.queue.dropped() + s.refused + s.queue.size();
            s.finished = true;
        }
        s.ended.notify_all();
        s.post([left](ReadingPublisher* p) { emit p->finished(left); });
    };

    while (!s.stopping) {
        QString why;
        // The name is looked up on a thread of its own, which nobody waits for.
        const BrokerLookup::Result found = BrokerLookup::resolve(
            settings.broker.host, settings.resolve, [shared] { shared->wake(); },
            [&s] { return s.stopping.load(); }, [&s](auto t) { s.sleep(t); }, ConnectTimeout);
        if (found.stopped)
            break;
        Connection connection(s, protocol);
        Connection::Outcome outcome = Connection::Outcome::Failed;
        if (found.addresses.isEmpty()) {
            why = found.error;
        } else {
            // TLS checks the certificate against the name given to the library.
            const QString address = settings.broker.tls
                                        ? settings.broker.host
                                        : found.addresses[attempt % found.addresses.size()];
            ++attempt;
            outcome = connection.connect(address, why);
        }
        switch (outcome) {
        case Connection::Outcome::Stopped:
            end();
            return;
        case Connection::Outcome::OldProtocol:
            protocol = MQTT_PROTOCOL_V311;
            s.post([](ReadingPublisher* p) {
                emit p->note(QStringLiteral(
                    "the broker speaks MQTT 3.1.1 only: a reading it refuses cannot be told "
                    "from one it took"));
            });
            continue; // at once, in 3.1.1
        case Connection::Outcome::Refused:
            report(&ReadingPublisher::refused, why);
            break;
        case Connection::Outcome::Failed:
            report(&ReadingPublisher::unreachable, why);
            break;
        case Connection::Outcome::Connected: {
            const auto accepted = Clock::now();
            // After a connection that did not last, the next is said only once
            // it holds a while: a flapping broker is one state, not two a cycle.
            const auto sayAt = accepted + (lastWasShort ? SteadyToSay : Clock::duration::zero());
            bool said = false;
            const auto sayConnected = [&] {
                if (said || Clock::now() < sayAt)
                    return;
                said = true;
                s.post([](ReadingPublisher* p) { emit p->connected(); });
                reportDrops(true);
            };
            s.serving = true;
            const bool done = connection.serve(why, sayConnected);
            s.serving = false;
            if (done) {
                connection.finish();
                end();
                return;
            }
            // A broker that accepts and soon drops (an id taken over, a flapping
            // peer) is a failure like any other: the delay goes on growing.
            lastWasShort = Clock::now() - accepted < settings.steadyAfter;
            if (!lastWasShort)
                delay = settings.firstRetry;
            else
                why += QStringLiteral(" soon after the broker accepted the connection");
            report(&ReadingPublisher::unreachable, why);
            break;
        }
        }
        // Back off, awake for a stop and to count what overflows meanwhile.
        const auto retryAt = Clock::now() + delay;
        while (!s.stopping && Clock::now() < retryAt) {
            reportDrops(false);
            s.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(retryAt - Clock::now()));
        }
        delay = std::min(delay * 2, settings.lastRetry);
    }
    end();
}
