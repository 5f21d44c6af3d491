// Time from an unplugged meter's device re-appearing to the first frame read from
// it again, through the real session, port and reader on simulated meters: the
// port is known by a symlink (as /dev/serial/by-id names are) that is re-pointed
// at a new pseudo-terminal. Goal: under 1 s.
//
// Usage: bench_reconnect [rounds]   (default 10)

#include "core/meter/meter_display.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

MeterSimulator::StepSource steady()
{
    const ReadingFrame f =
        encodeDisplay(displayForValue(1.5, 1).with(Annunciator::Volt).with(Annunciator::DC));
    return [f]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{{f.begin(), f.end()}, std::chrono::milliseconds(250)};
    };
}

// Runs the event loop until `done` or `ms` pass; false on time-out.
template <typename Done> bool waitFor(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));

    auto meter = std::make_unique<MeterSimulator>();
    std::error_code error;
    if (!meter->open(error) || !QFile::link(QString::fromStdString(meter->portPath()), link)) {
        std::fprintf(stderr, "cannot set up the simulated meter\n");
        return 1;
    }
    meter->start(steady());

    MeterSession session;
    int frames = 0;
    bool lost = false;
    QObject::connect(&session, &MeterSession::frameAccepted, [&] { ++frames; });
    QObject::connect(&session, &MeterSession::lineLost, [&] { lost = true; });
    if (!session.start(link, 120))
        return 1;

    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        if (!waitFor([&] { return frames > 0; }, 5000))
            return 1;
        lost = false;
        meter->hangUp();
        if (!waitFor([&] { return lost; }, 5000))
            return 1;
        // Some time unplugged, so the reader is somewhere in its retry wait.
        waitFor([] { return false; }, 300 + 97 * round % 400);
        meter = std::make_unique<MeterSimulator>();
        if (!meter->open(error))
            return 1;
        QFile::remove(link);
        QFile::link(QString::fromStdString(meter->portPath()), link);
        QElapsedTimer t;
        t.start();
        frames = 0;
        meter->start(steady());
        if (!waitFor([&] { return frames > 0; }, 5000)) {
            std::fprintf(stderr, "round %d: no frame after re-plugging\n", round);
            return 1;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    session.stop();
    std::sort(ms.begin(), ms.end());
    std::printf("device back -> first frame read, %d rounds: median %.0f ms, slowest %.0f ms "
                "(a frame takes 58 ms on the line)\n",
                rounds, ms[ms.size() / 2], ms.back());
    return 0;
}
