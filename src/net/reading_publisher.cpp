#include "net/reading_publisher.h"

#include "core/broker_topics.h"
#include "core/record_row.h"

#include <mosquitto.h>

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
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

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc, int savedErrno)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

QString connackText(int code)
{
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

// One connection attempt and, if the broker accepts it, the session that follows:
// a fresh client handle each time, so nothing the library held from a broken
// connection is sent twice; what was not acknowledged is sent again from the queue.
class ReadingPublisher::Connection {
public:
    enum class Outcome { Connected, Refused, Failed, Stopped };

    explicit Connection(ReadingPublisher& owner) : owner_(owner)
    {
        const PublisherSettings& s = owner_.settings_;
        mosq_ = mosquitto_new(clientIdFor(s.meterId).toUtf8().constData(), true, this);
        if (!mosq_)
            return;
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_max_inflight_messages_set(mosq_, SendWindow + 16);
        mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            static_cast<Connection*>(self)->connack_ = rc;
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
            static_cast<Connection*>(self)->acknowledged(mid);
        });
        statusTopic_ = statusTopic(s.broker.prefix, s.meterId).toUtf8();
        readingTopic_ = readingTopic(s.broker.prefix, s.meterId).toUtf8();
        const QByteArray will = offlineWill(s.meterId);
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

    Outcome connect(QString& why)
    {
        if (!mosq_) {
            why = QStringLiteral("cannot make a client: %1").arg(errorText(MOSQ_ERR_ERRNO, errno));
            return Outcome::Failed;
        }
        const PublisherSettings& s = owner_.settings_;
        errno = 0;
        const int rc = mosquitto_connect_async(mosq_, s.broker.host.toUtf8().constData(),
                                               s.broker.port, int(s.keepAlive.count()));
        if (rc != MOSQ_ERR_SUCCESS) {
            why = errorText(rc, errno);
            return Outcome::Failed;
        }
        const auto deadline = Clock::now() + ConnectTimeout;
        while (connack_ < 0) {
            if (owner_.stopping_)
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
        if (connack_ != 0) {
            why = connackText(connack_);
            return Outcome::Refused;
        }
        return Outcome::Connected;
    }

    // Publishes until the connection breaks (false, `why` says how) or a stop
    // was asked for and the queue is delivered or the grace is over (true).
    bool serve(QString& why)
    {
        {
            std::lock_guard lock(owner_.mutex_);
            next_ = owner_.queue_.firstNumber(); // what the last connection left unacknowledged
        }
        publishStatus(true);
        std::optional<Clock::time_point> graceEnd;
        for (;;) {
            if (!sendWhatWaits())
                return lost(why);
            if (owner_.stopping_) {
                if (!graceEnd)
                    graceEnd = Clock::now() + std::chrono::milliseconds(owner_.graceMs_.load());
                bool delivered = false;
                {
                    std::lock_guard lock(owner_.mutex_);
                    delivered = owner_.queue_.empty();
                }
                if (delivered || Clock::now() >= *graceEnd)
                    return true;
            }
            if (!step(owner_.stopping_ ? 50ms : 1000ms, why))
                return false;
        }
    }

    // Says "offline" (retained: a clean disconnect sends no will) and disconnects.
    void finish()
    {
        QString ignored;
        const int mid = publishStatus(false);
        const auto deadline = Clock::now() + OfflineAckWait;
        while (mid >= 0 && !acknowledgedOther_.count(mid) && Clock::now() < deadline) {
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
            why = errorText(lastRc_, lastErrno_);
        return false;
    }

    // One wait on the socket and the wake-up, then the library's reading,
    // writing and keep-alive work. False when the connection is gone.
    bool step(std::chrono::milliseconds timeout, QString& why)
    {
        const int sock = mosquitto_socket(mosq_);
        if (sock < 0) {
            why = QStringLiteral("connection closed");
            return false;
        }
        pollfd fds[2] = {{owner_.wakeFd_, POLLIN, 0},
                         {sock, short(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0}};
        const int ready = ::poll(fds, 2, int(timeout.count()));
        if (ready < 0 && errno != EINTR) {
            why = errorText(MOSQ_ERR_ERRNO, errno);
            return false;
        }
        if (fds[0].revents & POLLIN) {
            eventfd_t count;
            eventfd_read(owner_.wakeFd_, &count);
        }
        if (connack_ < 0 && (fds[1].revents & (POLLERR | POLLHUP))) {
            // A connect that failed: the socket holds the reason.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size);
            why = error ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("connection closed");
            return false;
        }
        int rc = MOSQ_ERR_SUCCESS;
        errno = 0;
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
            rc = mosquitto_loop_read(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT))
            rc = mosquitto_loop_write(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = errorText(rc, errno);
            if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
                why = QStringLiteral("connection lost");
            return false;
        }
        return true;
    }

    // Discovery for functions first seen, the status when the line changed, then
    // readings up to the window. False when the library refuses a publish.
    bool sendWhatWaits()
    {
        std::vector<ModeIndex> newModes;
        std::vector<std::pair<std::uint64_t, Queued>> batch;
        bool statusChanged = false;
        {
            std::lock_guard lock(owner_.mutex_);
            if (owner_.settings_.discovery) {
                const auto fresh = owner_.seenModes_ & ~announced_;
                for (std::size_t m = 0; m < fresh.size(); ++m)
                    if (fresh[m])
                        newModes.push_back(ModeIndex(m));
                announced_ |= fresh;
            }
            statusChanged = owner_.lineStateVersion_ != statusVersion_;
            BoundedQueue<Queued>& queue = owner_.queue_;
            if (next_ < queue.firstNumber())
                next_ = queue.firstNumber(); // dropped while they waited
            while (inFlight_.size() + batch.size() < SendWindow && next_ < queue.endNumber()) {
                batch.emplace_back(next_, queue.at(next_));
                ++next_;
            }
        }
        const PublisherSettings& s = owner_.settings_;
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
        return mid;
    }

    int publishStatus(bool online)
    {
        QString line;
        {
            std::lock_guard lock(owner_.mutex_);
            line = owner_.lineState_;
            statusVersion_ = owner_.lineStateVersion_;
        }
        return publish(statusTopic_,
                       statusPayload(online, owner_.settings_.meterId, line, LocalTime::now()),
                       true);
    }

    // A PUBACK: the reading is the broker's. The queue's front goes as far as
    // every reading before it is acknowledged, so that a reconnect resends only
    // what may not have arrived, in order.
    void acknowledged(int mid)
    {
        const auto found = inFlight_.find(mid);
        if (found == inFlight_.end()) {
            acknowledgedOther_.insert(mid);
            return;
        }
        acked_.insert(found->second);
        inFlight_.erase(found);
        std::lock_guard lock(owner_.mutex_);
        BoundedQueue<Queued>& queue = owner_.queue_;
        while (!acked_.empty() && *acked_.begin() < queue.firstNumber())
            acked_.erase(acked_.begin()); // dropped meanwhile
        while (!acked_.empty() && *acked_.begin() == queue.firstNumber()) {
            acked_.erase(acked_.begin());
            queue.popFront();
        }
    }

    ReadingPublisher& owner_;
    mosquitto* mosq_ = nullptr;
    QByteArray statusTopic_;
    QByteArray readingTopic_;
    int connack_ = -1;
    int lastRc_ = MOSQ_ERR_SUCCESS;
    int lastErrno_ = 0;
    std::uint64_t next_ = 0;
    std::map<int, std::uint64_t> inFlight_; // message id -> reading's number
    std::set<std::uint64_t> acked_;         // acknowledged, behind an unacknowledged one
    std::set<int> acknowledgedOther_;       // status and discovery messages
    std::bitset<256> announced_;
    std::uint64_t statusVersion_ = 0;
};

ReadingPublisher::ReadingPublisher(const PublisherSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), queue_(settings.queueCapacity)
{
    initLibrary();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ReadingPublisher::~ReadingPublisher()
{
    stop(std::chrono::milliseconds(0));
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void ReadingPublisher::start()
{
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ReadingPublisher::stop(std::chrono::milliseconds grace)
{
    if (!thread_.joinable())
        return;
    graceMs_ = grace.count();
    stopping_ = true;
    wake();
    thread_.join();
    std::lock_guard lock(mutex_);
    leftAtStop_ = queue_.size();
}

void ReadingPublisher::publishReading(const MeterReading& reading, std::uint64_t index,
                                      const LocalTime& time)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push({reading, index, time});
        seenModes_.set(reading.mode);
    }
    wake();
}

void ReadingPublisher::setLineState(const QString& text)
{
    {
        std::lock_guard lock(mutex_);
        lineState_ = text;
        ++lineStateVersion_;
    }
    wake();
}

std::uint64_t ReadingPublisher::notPublished() const
{
    std::lock_guard lock(mutex_);
    return queue_.dropped() + leftAtStop_;
}

std::size_t ReadingPublisher::queued() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void ReadingPublisher::wake()
{
    if (wakeFd_ >= 0)
        eventfd_write(wakeFd_, 1);
}

void ReadingPublisher::report(void (ReadingPublisher::*signal)(const QString&),
                              const QString& reason)
{
    QMetaObject::invokeMethod(
        this, [this, signal, reason] { emit(this->*signal)(reason); }, Qt::QueuedConnection);
}

void ReadingPublisher::run()
{
    auto delay = settings_.firstRetry;
    std::uint64_t dropsReported = 0;
    auto lastDropReport = Clock::now() - DropReportEvery;
    const auto reportDrops = [&](bool now) {
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(mutex_);
            dropped = queue_.dropped();
        }
        if (dropped == dropsReported || (!now && Clock::now() - lastDropReport < DropReportEvery))
            return;
        dropsReported = dropped;
        lastDropReport = Clock::now();
        QMetaObject::invokeMethod(
            this, [this, dropped] { emit readingsDropped(dropped); }, Qt::QueuedConnection);
    };

    while (!stopping_) {
        QString why;
        Connection connection(*this);
        switch (connection.connect(why)) {
        case Connection::Outcome::Stopped:
            return;
        case Connection::Outcome::Refused:
            report(&ReadingPublisher::refused, why);
            break;
        case Connection::Outcome::Failed:
            report(&ReadingPublisher::unreachable, why);
            break;
        case Connection::Outcome::Connected:
            delay = settings_.firstRetry;
            QMetaObject::invokeMethod(
                this, [this] { emit connected(); }, Qt::QueuedConnection);
            reportDrops(true);
            if (connection.serve(why)) {
                connection.finish();
                reportDrops(true);
                return;
            }
            report(&ReadingPublisher::unreachable, why);
            break;
        }
        // Back off, awake for a stop and to count what overflows meanwhile.
        const auto retryAt = Clock::now() + delay;
        while (!stopping_ && Clock::now() < retryAt) {
            reportDrops(false);
            pollfd wakeUp{wakeFd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(retryAt - Clock::now());
            if (::poll(&wakeUp, 1, int(std::max<long long>(1, left.count()))) > 0) {
                eventfd_t count;
                eventfd_read(wakeFd_, &count);
            }
        }
        delay = std::min(delay * 2, settings_.lastRetry);
    }
    reportDrops(true);
}
