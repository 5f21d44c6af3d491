// How long Stop takes while the meter streams: 1000 Start/Stop cycles through the
// real session, port and threads on a simulated meter. Prints the median, the
// 99th percentile and the slowest. Goal: every Stop within about 200 ms.
//
// Usage: bench_stop [cycles]   (default 1000)

#include "core/meter/meter_display.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    MeterSimulator meter;
    std::error_code error;
    if (!meter.open(error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", error.message().c_str());
        return 1;
    }
    const ReadingFrame frame =
        encodeDisplay(displayForValue(3.3, 1).with(Annunciator::Volt).with(Annunciator::DC));
    meter.start([frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{{frame.begin(), frame.end()}, std::chrono::milliseconds(250)};
    });

    MeterSession session;
    const QString port = QString::fromStdString(meter.portPath());
    std::mt19937 rng(1);
    std::vector<double> ms;
    ms.reserve(std::size_t(cycles));
    for (int i = 0; i < cycles; ++i) {
        if (!session.start(port, 120)) {
            std::fprintf(stderr, "start failed at cycle %d\n", i);
            return 1;
        }
        // Stop at varied moments: hunting, mid-frame, during the sampling sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 60));
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        session.stop();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    meter.stop();
    std::sort(ms.begin(), ms.end());
    std::printf("Stop while streaming, %d cycles: median %.3f ms, p99 %.3f ms, slowest %.3f ms\n",
                cycles, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    return 0;
}
