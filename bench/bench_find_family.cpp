// How long `orvex-record --find` takes to name each family: a simulated meter of
// the family in a process of its own (fake_meter), the finder run as a user runs
// it, timed from its start to its exit. Goals: at most 3 s for every streaming
// family, at most 1 s for the 14-byte segment family. A polled family is never
// named (the finder never writes): its line says so.
//
//   bench_find_family [RUNS]   (default 5 a family)

#include "core/meter/protocol_family.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-16s %-20s %10s %10s  %s\n", "family", "named as", "median ms", "worst ms",
                "goal");
    for (const ProtocolFamily* family : protocolFamilies()) {
        const QString name = protocolName(family->id);
        QProcess meter;
        meter.start(QStringLiteral(FAKE_METER_EXE), {QStringLiteral("--protocol"), name});
        if (!meter.waitForReadyRead(5000)) {
            std::printf("%-16s fake_meter did not start\n", qPrintable(name));
            continue;
        }
        const QString path = QString::fromLocal8Bit(meter.readLine()).trimmed();
        std::vector<qint64> times;
        QString named;
        for (int run = 0; run < runs; ++run) {
            QProcess finder;
            QElapsedTimer clock;
            clock.start();
            finder.start(QStringLiteral(ORVEX_RECORD_EXE), {QStringLiteral("--find"), path});
            finder.waitForFinished(20000);
            times.push_back(clock.elapsed());
            const QString out = QString::fromUtf8(finder.readAllStandardOutput());
            // "PATH: family, line<TAB>reading<TAB>function"
            named = out.isEmpty()
                        ? QStringLiteral("nothing")
                        : out.section(QLatin1Char('\t'), 0, 0).section(QStringLiteral(": "), 1);
        }
        meter.terminate();
        meter.waitForFinished(5000);
        std::sort(times.begin(), times.end());
        const qint64 goal = family->hostSends ? -1 : family->id == Protocol::Fs9721 ? 1000 : 3000;
        const bool met = goal < 0 ? named == QLatin1String("nothing")
                                  : times.back() <= goal && named.startsWith(name + u',');
        std::printf("%-16s %-20s %10lld %10lld  %s %s\n", qPrintable(name), qPrintable(named),
                    static_cast<long long>(times[times.size() / 2]),
                    static_cast<long long>(times.back()),
                    goal < 0 ? "never named" : qPrintable(QStringLiteral("<= %1 ms").arg(goal)),
                    met ? "met" : "NOT MET");
    }
    return 0;
}
