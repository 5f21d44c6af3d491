#pragma once

// Publishes recorded readings to an MQTT broker (libmosquitto), QoS 1, in order.
// The network runs on the publisher's own thread: publishReading() only copies
// the reading into a bounded queue and wakes that thread, so the meter's reader
// and the sampling clock never wait for the broker. While the broker is away the
// queue holds the readings (the oldest dropped, and counted, when it is full)
// and delivers them once the broker is back; reconnects back off from 1 s to 30 s.
// A retained status topic says "online", and the broker says "offline" for us
// (the last will) when the connection dies.
//
// MQTT 5 first, so that the broker's answer to every publish carries a reason
// code: a reading the broker refuses (an ACL) is counted and said, never taken
// for delivered. A broker that knows only 3.1.1 is spoken to in 3.1.1, and that
// is said once.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"
#include "net/publisher_settings.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class ReadingPublisher : public QObject {
    Q_OBJECT

public:
    explicit ReadingPublisher(const PublisherSettings& settings, QObject* parent = nullptr);
    ~ReadingPublisher() override; // stop()s without grace

    // Starts the network thread; it connects, and keeps trying.
    void start();
    // Asks the network thread to deliver what the broker takes within `grace`,
    // say "offline" and end; finished() says when. Returns at once.
    void beginStop(std::chrono::milliseconds grace);
    // beginStop(), then waits for the end: `grace` and a second more while the
    // broker takes readings, a second at most otherwise (a name lookup or a
    // connect that hangs is left behind, and ends on its own). Readings still
    // queued are counted in notPublished(). Safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    // Any thread; never blocks on the network.
    void publishReading(const MeterReading& reading, std::uint64_t index, const LocalTime& time);
    // The last line event for the status topic ("meter reconnected"); empty: none.
    void setLineState(const QString& text);

    // Readings that never reached the broker: dropped from a full queue, refused
    // by the broker, and (after stop()) still queued at the end.
    std::uint64_t notPublished() const;
    // Readings the broker answered with a refusal (MQTT 5 reason code).
    std::uint64_t refusedReadings() const;
    std::size_t queued() const;
    const PublisherSettings& settings() const { return settings_; }
    // The id the broker knows this publisher by.
    QString clientId() const;

signals:
    void connected();
    // The broker could not be reached or the connection broke; retried.
    void unreachable(const QString& reason);
    // The broker answered but refused this client (credentials, id); retried.
    void refused(const QString& reason);
    // `total` readings so far were dropped because the queue was full.
    void readingsDropped(quint64 total);
    // The broker refused publishes on `topic` (`reason`: "not authorized");
    // `total` readings so far were refused.
    void publishRefused(const QString& topic, const QString& reason, quint64 total);
    // Something worth saying once ("the broker speaks MQTT 3.1.1 only ...").
    void note(const QString& text);
    // The network thread ended after beginStop(); `notPublished` as notPublished().
    void finished(quint64 notPublished);

private:
    struct Shared;
    class Delivery;
    class Reporter;

    static void run(const std::shared_ptr<Shared>& shared);

    PublisherSettings settings_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
