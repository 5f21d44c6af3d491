// The publisher composes its parts: BrokerConnection keeps the broker connected
// (lookup, connect, back-off) on the publisher's thread; a Delivery per accepted
// connection sends discovery, the status and the queued readings through an
// AcknowledgementWindow; the Reporter turns what the thread learns into signals
// on the publisher's own thread.

#include "net/reading_publisher.h"

#include "core/broker/acknowledgement_window.h"
#include "core/broker/bounded_queue.h"
#include "core/broker/broker_topics.h"
#include "core/meter/function_facts.h"
#include "core/record/record_row.h"
#include "net/broker_connection.h"
#include "net/mqtt_client.h"
#include "net/wake_signal.h"

#include <QMetaObject>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto DropReportEvery = 10s;
constexpr auto OfflineAckWait = 1s;
// How long stop() waits for a thread that is not delivering (it may hang in a
// name lookup): it is then left to end on its own.
constexpr auto StopBound = 1s;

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

    explicit Shared(const PublisherSettings& s) : settings(s), queue(s.queueCapacity) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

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
    // Shared with the name lookup, which may outlive the thread.
    const std::shared_ptr<WakeSignal> wake = std::make_shared<WakeSignal>();
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false}; // connected and delivering
    std::atomic<std::int64_t> graceMs{0};

    mutable std::mutex mutex;
    std::condition_variable ended; // `finished` became true
    bool finished = false;
    BoundedQueue<Queued> queue;
    std::bitset<QuantityCount> seenQuantities;
    QString lineState;
    std::uint64_t lineStateVersion = 0;
    std::uint64_t refused = 0;
    // Dropped from the full queue while in flight, and then taken by the broker
    // after all: counted in the queue's drops, yet published.
    std::uint64_t deliveredAfterDrop = 0;
    std::optional<std::uint64_t> leftAtStop;

    // Readings that never reached the broker, each counted once; the mutex is held.
    std::uint64_t lostLocked() const { return queue.dropped() - deliveredAfterDrop + refused; }

    std::mutex ownerMutex;
    ReadingPublisher* owner = nullptr;
};

// What one accepted connection carries: discovery for each quantity seen, the
// status, and the readings through the acknowledgement window; "offline" at
// the end. Made afresh for each connection, so a reconnect announces again and
// sends again what the last one left unanswered.
class ReadingPublisher::Delivery {
public:
    Delivery(Shared& shared, MqttClient& client)
        : shared_(shared), client_(client),
          statusTopic_(
              statusTopic(shared.settings.broker.prefix, shared.settings.meterId).toUtf8()),
          readingTopic_(
              readingTopic(shared.settings.broker.prefix, shared.settings.meterId).toUtf8())
    {
        client_.onAcknowledged([this](int mid, int reason) { acknowledged(mid, reason); });
    }
    ~Delivery() { client_.onAcknowledged({}); }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // Publishes until the connection breaks (false, `why` says how) or a stop
    // was asked for and the queue is delivered or the grace is over (true).
    // `turn` runs at every turn (at least once a second).
    bool serve(const std::function<void()>& turn, QString& why)
    {
        {
            std::lock_guard lock(shared_.mutex);
            // What the last connection left unacknowledged goes first.
            window_.restart(shared_.queue.firstNumber());
        }
        publishStatus(true);
        std::optional<Clock::time_point> graceEnd;
        for (;;) {
            turn();
            if (!sendWhatWaits()) {
                if (why.isEmpty())
                    why = client_.publishFailure();
                return false;
            }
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
            if (!client_.step(shared_.stopping ? 50ms : 1000ms, why))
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
            if (!client_.step(50ms, ignored))
                return;
        }
        client_.disconnect();
    }

private:
    // Discovery for quantities first seen, the status when the line changed, then
    // readings up to the window. False when the library refuses a publish.
    bool sendWhatWaits()
    {
        std::vector<Quantity> newQuantities;
        std::vector<std::pair<std::uint64_t, Shared::Queued>> batch;
        bool statusChanged = false;
        {
            std::lock_guard lock(shared_.mutex);
            if (shared_.settings.discovery) {
                const auto fresh = shared_.seenQuantities & ~announced_;
                for (std::size_t q = 0; q < fresh.size(); ++q)
                    if (fresh[q])
                        newQuantities.push_back(Quantity(q));
                announced_ |= fresh;
            }
            statusChanged = shared_.lineStateVersion != statusVersion_;
            const BoundedQueue<Shared::Queued>& queue = shared_.queue;
            const auto range = window_.take(queue.firstNumber(), queue.endNumber());
            for (std::uint64_t number = range.from; number < range.to; ++number)
                batch.emplace_back(number, queue.at(number));
        }
        const PublisherSettings& s = shared_.settings;
        for (const Quantity quantity : newQuantities) {
            const QByteArray topic = discoveryTopic(s.meterId, quantity).toUtf8();
            const QByteArray config = discoveryConfig(s.broker.prefix, s.meterId, quantity);
            if (publish(topic, config, true) < 0)
                return false;
        }
        if (statusChanged && publishStatus(true) < 0)
            return false;
        for (const auto& [number, item] : batch) {
            const int mid =
                publish(readingTopic_, readingPayload(item.time, item.index, item.reading), false);
            if (mid < 0)
                return false;
            window_.sent(number, mid);
        }
        return true;
    }

    int publish(const QByteArray& topic, const QByteArray& payload, bool retain)
    {
        const int mid = client_.publish(topic, payload, retain);
        if (mid >= 0 && topic != readingTopic_)
            otherTopics_[mid] = topic;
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

    // A PUBACK: the reading is the broker's, or (a refusal's reason code) the
    // broker refused it: counted and said, not sent again. The window says how
    // far the queue's front may go.
    void acknowledged(int mid, int reason)
    {
        const bool refusedIt = MqttClient::isRefusal(reason);
        std::optional<std::uint64_t> front;
        std::uint64_t refusedTotal = 0;
        {
            std::lock_guard lock(shared_.mutex);
            BoundedQueue<Shared::Queued>& queue = shared_.queue;
            // A reading the full queue dropped while it was in flight is already
            // counted as lost: its refusal is not counted again, its delivery
            // takes it back.
            const std::optional<std::uint64_t> number = window_.numberOf(mid);
            const bool droppedInFlight = number && *number < queue.firstNumber();
            front = window_.acknowledged(mid, queue.firstNumber());
            if (front) {
                if (refusedIt && !droppedInFlight)
                    ++shared_.refused;
                else if (!refusedIt && droppedInFlight)
                    ++shared_.deliveredAfterDrop;
                while (queue.firstNumber() < *front)
                    queue.popFront();
                refusedTotal = shared_.refused;
            }
        }
        if (!front) { // status or discovery
            otherAcknowledged_.insert(mid);
            if (refusedIt)
                sayRefused(QString::fromUtf8(otherTopics_[mid]), reason);
            otherTopics_.erase(mid);
            return;
        }
        if (refusedIt)
            sayRefused(QString::fromUtf8(readingTopic_), reason, refusedTotal);
    }

    // The first refusal of each kind at once, then the count every few seconds.
    void sayRefused(const QString& topic, int reason, std::uint64_t total = 0)
    {
        const QString why = MqttClient::reasonText(reason);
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
    MqttClient& client_;
    const QByteArray statusTopic_;
    const QByteArray readingTopic_;
    AcknowledgementWindow window_;
    std::set<int> otherAcknowledged_;       // status and discovery messages
    std::map<int, QByteArray> otherTopics_; // their topics, until answered
    std::bitset<QuantityCount> announced_;
    std::uint64_t statusVersion_ = 0;
    QString lastRefusal_;
    Clock::time_point lastRefusalSaid_;
};

// The network thread's side of the signals: what the connection tells, the
// drops counted, and the end.
class ReadingPublisher::Reporter : public BrokerConnection::User {
public:
    explicit Reporter(Shared& shared) : s_(shared) {}

    bool serve(MqttClient& client, const std::function<void()>& turn, QString& why) override
    {
        Delivery delivery(s_, client);
        s_.serving = true;
        const bool done = delivery.serve(turn, why);
        s_.serving = false;
        if (done)
            delivery.finish();
        return done;
    }
    void connected() override
    {
        s_.post([](ReadingPublisher* p) { emit p->connected(); });
        reportDrops(true);
    }
    void unreachable(const QString& why) override
    {
        s_.post([why](ReadingPublisher* p) { emit p->unreachable(why); });
    }
    void refused(const QString& why) override
    {
        s_.post([why](ReadingPublisher* p) { emit p->refused(why); });
    }
    void note(const QString& text) override
    {
        s_.post([text](ReadingPublisher* p) { emit p->note(text); });
    }
    // Counts what overflows while the broker is away.
    void waiting() override { reportDrops(false); }

    void end()
    {
        reportDrops(true);
        std::uint64_t left = 0;
        {
            std::lock_guard lock(s_.mutex);
            left = s_.lostLocked() + s_.queue.size();
            s_.finished = true;
        }
        s_.ended.notify_all();
        s_.post([left](ReadingPublisher* p) { emit p->finished(left); });
    }

private:
    // A new total at once when `now`, else at most every few seconds.
    void reportDrops(bool now)
    {
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(s_.mutex);
            dropped = s_.queue.dropped();
        }
        if (dropped == dropsReported_ || (!now && Clock::now() - lastDropReport_ < DropReportEvery))
            return;
        dropsReported_ = dropped;
        lastDropReport_ = Clock::now();
        s_.post([dropped](ReadingPublisher* p) { emit p->readingsDropped(dropped); });
    }

    Shared& s_;
    std::uint64_t dropsReported_ = 0;
    Clock::time_point lastDropReport_ = Clock::now() - DropReportEvery;
};

ReadingPublisher::ReadingPublisher(const PublisherSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), shared_(std::make_shared<Shared>(settings))
{
    MqttClient::initLibrary();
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
    shared_->wake->wake();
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
        shared_->seenQuantities.set(std::size_t(functionFacts(reading.mode).quantity));
    }
    shared_->wake->wake();
}

void ReadingPublisher::setLineState(const QString& text)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->lineState = text;
        ++shared_->lineStateVersion;
    }
    shared_->wake->wake();
}

std::uint64_t ReadingPublisher::notPublished() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->lostLocked() + shared_->leftAtStop.value_or(0);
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
    Reporter reporter(s);
    // The broker says "offline" for us when the connection dies.
    const MqttClient::Will will{statusTopic(settings.broker.prefix, settings.meterId).toUtf8(),
                                offlineWill(settings.meterId, s.hostName)};
    BrokerConnection(settings, s.clientId, will, s.wake, s.stopping).run(reporter);
    reporter.end();
}
