#include "port_tasks.h"

#include "link/port_probe.h"

#include <chrono>
#include <cstdio>

int listPorts(const std::vector<SerialPortEntry>& ports, const PortAccessCheck& access)
{
    if (ports.empty())
        std::fputs("orvex-record: the system lists no serial port\n", stderr);
    for (const QString& line : portListing(ports, access))
        std::printf("%s\n", qPrintable(line));
    return 0;
}

int listProtocols()
{
    for (const QString& line : protocolListing(protocolFamilies()))
        std::printf("%s\n", qPrintable(line));
    return 0;
}

int findMeters(const QStringList& devicePaths, const ProbeCancel* stop)
{
    if (devicePaths.isEmpty()) {
        std::fputs("orvex-record: no serial port to listen on\n", stderr);
        return 1;
    }
    std::vector<std::int32_t> bauds;
    for (const ListenStep& step : FinderListenPlan)
        bauds.push_back(step.baud);
    bool found = false;
    const std::vector<ProbeResult> results = listenForMeters(devicePaths, stop);
    // Stopped mid-listen: the ports are as they were found, and nothing was decided.
    if (stop && stop->requested()) {
        std::fputs("orvex-record: stopped before the listening ended\n", stderr);
        return 1;
    }
    for (const ProbeResult& result : results) {
        if (result.outcome == ProbeResult::Outcome::MeterFound) {
            std::printf("%s\n", qPrintable(foundLine(result)));
            found = true;
        } else {
            std::fprintf(stderr, "orvex-record: %s: %s\n", qPrintable(result.path),
                         qPrintable(notFoundText(result, bauds)));
        }
    }
    if (!found)
        std::fputs("orvex-record: no meter found\n", stderr);
    std::fflush(stdout);
    return found ? 0 : 1;
}
