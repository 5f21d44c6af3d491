#pragma once

// Publishes recorded readings to an MQTT broker (libmosquitto), QoS 1, in order.
// The network runs on the publisher's own thread: publishReading() only copies
// the reading into a bounded queue and wakes that thread, so the meter's reader
// and the sampling clock never wait for the broker. While the broker is away the
// queue holds the readings (the oldest dropped, and counted, when it is full)
// and delivers them once the broker is back; reconnects back off from 1 s to 30 s.
// A retained status topic says "online", and the broker says "offline" for us
// (the last will) when the connection dies.

#include "core/bounded_queue.h"
#include "core/frame_decoder.h"
#include "core/local_time.h"
#include "net/publisher_settings.h"

#include <QObject>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <mutex>
#include <thread>

class ReadingPublisher : public QObject {
    Q_OBJECT

public:
    explicit ReadingPublisher(const PublisherSettings& settings, QObject* parent = nullptr);
    ~ReadingPublisher() override; // stop()s

    // Starts the network thread; it connects, and keeps trying.
    void start();
    // Delivers what the broker takes within `grace`, says "offline" and
    // disconnects, then ends the thread. Readings still queued are counted in
    // notPublished(). Safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    // Any thread; never blocks on the network.
    void publishReading(const MeterReading& reading, std::uint64_t index, const LocalTime& time);
    // The last line event for the status topic ("meter reconnected"); empty: none.
    void setLineState(const QString& text);

    // Readings that never reached the broker: dropped from a full queue, and
    // (after stop()) still queued at the end.
    std::uint64_t notPublished() const;
    std::size_t queued() const;
    const PublisherSettings& settings() const { return settings_; }

signals:
    void connected();
    // The broker could not be reached or the connection broke; retried.
    void unreachable(const QString& reason);
    // The broker answered but refused this client (credentials, id); retried.
    void refused(const QString& reason);
    // `total` readings so far were dropped because the queue was full.
    void readingsDropped(quint64 total);

private:
    struct Queued {
        MeterReading reading;
        std::uint64_t index = 0;
        LocalTime time;
    };
    class Connection;

    void run();
    void wake();
    void report(void (ReadingPublisher::*signal)(const QString&), const QString& reason);

    PublisherSettings settings_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> graceMs_{0};

    // Shared with the network thread.
    mutable std::mutex mutex_;
    BoundedQueue<Queued> queue_;
    std::bitset<256> seenModes_;
    QString lineState_;
    std::uint64_t lineStateVersion_ = 0;
    std::uint64_t leftAtStop_ = 0;
};
