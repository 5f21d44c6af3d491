// 100,000 readings queued while the broker is down, then the broker started: the
// time until every one is acknowledged, at QoS 1 and in order, and the peak
// resident memory of the process that held them. A real mosquitto on a free
// loopback port, its configuration in a temporary folder.
//
// Usage: bench_mqtt_backlog [READINGS]   (default 100000)

#include "loopback_port.h"
#include "net/reading_publisher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long count = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000L;

    QTemporaryDir dir;
    const int port = freeLoopbackPort();
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    QByteArray text = QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                     "persistence false\n")
                          .arg(port)
                          .toUtf8();
    if (const passwd* me = ::getpwuid(::getuid()))
        text += "user " + QByteArray(me->pw_name) + '\n';
    conf.write(text);
    conf.close();

    PublisherSettings settings;
    settings.broker.host = QStringLiteral("127.0.0.1");
    settings.broker.port = port;
    settings.meterId = QStringLiteral("bench");
    settings.queueCapacity = std::size_t(count);
    ReadingPublisher publisher(settings);
    publisher.start(); // nothing listens yet: it backs off

    const double rssBefore = peakRssMb();
    LocalTime t = LocalTime::now();
    for (long i = 0; i < count; ++i)
        publisher.publishReading({double(i % 5000) / 1000.0, 3, 1}, std::uint64_t(i), t);
    const double rssQueued = peakRssMb();

    QProcess broker;
    broker.setProcessChannelMode(QProcess::MergedChannels);
    broker.setStandardOutputFile(QProcess::nullDevice());
    broker.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    if (!broker.waitForStarted(5000)) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    QElapsedTimer sinceBroker;
    sinceBroker.start();
    qint64 connectedAt = -1;
    QObject::connect(&publisher, &ReadingPublisher::connected, &app,
                     [&] { connectedAt = sinceBroker.elapsed(); });
    while (publisher.queued() > 0 && sinceBroker.elapsed() < 600000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const qint64 delivered = sinceBroker.elapsed();
    QCoreApplication::processEvents();
    publisher.stop();
    broker.terminate();
    broker.waitForFinished(5000);

    std::printf("%ld readings queued with the broker down, then delivered at QoS 1:\n", count);
    std::printf("  connected %lld ms after the broker started (back-off), all acknowledged "
                "after %lld ms: %.0f readings a second once connected\n",
                connectedAt, delivered,
                connectedAt >= 0 && delivered > connectedAt
                    ? 1000.0 * double(count) / double(delivered - connectedAt)
                    : 0.0);
    std::printf("  peak RSS: %.1f MB before queueing, %.1f MB with the queue full, %.1f MB at the "
                "end; not published: %llu\n",
                rssBefore, rssQueued, peakRssMb(),
                static_cast<unsigned long long>(publisher.notPublished()));
    return publisher.notPublished() == 0 ? 0 : 1;
}
