// orvex-record: the meter's readings without a window, for a small board with no
// screen, a script or a service. Qt Core only: it never loads a Gui library.

#include "core/options/record_options.h"
#include "link/device_watcher.h"
#include "link/port_access.h"
#include "link/port_discovery.h"
#include "link/port_probe.h"
#include "link/stop_signals.h"
#include "net/publisher_setup.h"
#include "port_tasks.h"
#include "record_run.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

QStringList portsToListenOn(const RecordOptions& options)
{
    if (!options.findPaths.isEmpty())
        return options.findPaths;
    QStringList paths;
    for (const SerialPortEntry& entry : probeCandidates(discoverPorts(), activeConsoleNames()))
        paths << entryDevicePath(entry);
    return paths;
}

// --port auto watches where the system names its ports; ORVEX_DEVICE_DIR names
// another folder (a test's, a container's).
QString deviceDirectory()
{
    const QString directory = qEnvironmentVariable("ORVEX_DEVICE_DIR");
    return directory.isEmpty() ? QString::fromLatin1(DeviceDirectory) : directory;
}

// --port auto listens at first on the ports the system lists (but the console)
// when it watches /dev, else only on those in the folder watched.
QStringList portsThereAtStart(const QString& directory)
{
    QStringList paths;
    if (directory != QLatin1String(DeviceDirectory))
        return paths;
    for (const SerialPortEntry& entry : probeCandidates(discoverPorts(), activeConsoleNames()))
        paths << entryDevicePath(entry);
    return paths;
}

int record(const RecordOptions& options)
{
    QByteArray port = options.portBytes;
    if (port.isEmpty()) {
        // Never the console: recording would take its line away from a serial login.
        const std::vector<SerialPortEntry> ports =
            probeCandidates(discoverPorts(), activeConsoleNames());
        if (ports.empty()) {
            std::fputs("orvex-record: the system lists no serial port (but the console); name "
                       "one with --port\n",
                       stderr);
            return RecordRun::Failed;
        }
        port = ports.front().name.toLocal8Bit();
    }

    // Password and CA files are read before the port is opened: a mistake costs
    // nothing.
    std::optional<PublisherSettings> publishing;
    if (options.mqtt.broker) {
        std::optional<QString> environmentPassword;
        if (qEnvironmentVariableIsSet("ORVEX_MQTT_PASSWORD"))
            environmentPassword = qEnvironmentVariable("ORVEX_MQTT_PASSWORD");
        // Read once, and gone before any child process could inherit it.
        qunsetenv("ORVEX_MQTT_PASSWORD");
        const PublisherSetup setup =
            preparePublisher(options.mqtt, QString::fromLocal8Bit(port), environmentPassword);
        if (!setup.ok) {
            std::fprintf(stderr, "orvex-record: %s\n", qPrintable(setup.error));
            return 2;
        }
        if (!setup.warning.isEmpty())
            std::fprintf(stderr, "orvex-record: %s\n", qPrintable(setup.warning));
        publishing = setup.settings;
    }

    StopSignals stopSignals;
    RecordRun run(options, publishing);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &RecordRun::finish);
    if (options.waitForPort) {
        const QString directory = deviceDirectory();
        if (!run.startWhenHeard(directory, portsThereAtStart(directory)))
            return run.exitCode();
    } else if (!run.start(port)) {
        return run.exitCode();
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Bytes: a port or output name need not be UTF-8, and must reach open() as given.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const RecordCommandLine commandLine = parseRecordCommandLine(arguments);
    if (commandLine.outcome != RecordCommandLine::Outcome::Run) {
        const bool error = commandLine.outcome == RecordCommandLine::Outcome::Error;
        std::fputs(qPrintable(commandLine.message), error ? stderr : stdout);
        return commandLine.exitCode;
    }
    const RecordOptions& options = commandLine.options;

    // Before any thread exists, so that every thread leaves the stop signals to
    // the event loop, or to the listening of --find, which must give the ports
    // back as it found them. (--list-ports changes nothing: Ctrl+C just ends it.)
    if (options.task != RecordOptions::Task::ListPorts &&
        options.task != RecordOptions::Task::ListProtocols)
        blockStopSignals();
    // A closed pipe is seen as EPIPE, and a recording then ends in order.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvex-record"));

    switch (options.task) {
    case RecordOptions::Task::ListPorts:
        return listPorts(discoverPorts(), checkPortAccess);
    case RecordOptions::Task::ListProtocols:
        return listProtocols();
    case RecordOptions::Task::Find: {
        const ProbeCancel stop(stopSignalDescriptor());
        return findMeters(portsToListenOn(options), &stop);
    }
    case RecordOptions::Task::Record:
        break;
    }
    return record(options);
}
