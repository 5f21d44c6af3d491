// What both programs' command lines share, run against each program: help,
// version, unknown options and plain arguments, forgotten values, the '=' forms,
// the first mistake ending the parse, and the MQTT options with their mistakes.
// A row names the program it is run against; where only one program has the
// option a row needs, or the programs answer differently, the row is for that
// program alone.

#include "core/options/command_line.h"
#include "core/options/record_options.h"

#include <QtTest>

using Outcome = CommandLineVerdict::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {

const QString Orvex = QStringLiteral("orvex");
const QString Recorder = QStringLiteral("orvex-record");

struct Parsed {
    CommandLineVerdict verdict;
    MqttOptions mqtt;
};

Parsed parsedBy(const QString& program, const QStringList& arguments)
{
    if (program == Orvex) {
        const CommandLine parsed = parseCommandLine(arguments);
        return {parsed, parsed.options.mqtt};
    }
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    return {parsed, parsed.options.mqtt};
}

// The MQTT options as a row writes them; empty when none was given.
QString described(const MqttOptions& options)
{
    QStringList parts;
    if (options.broker)
        parts << brokerUrlText(*options.broker);
    if (!options.caFile.isEmpty())
        parts << QStringLiteral("ca=") + options.caFile;
    if (!options.passwordFile.isEmpty())
        parts << QStringLiteral("password-file=") + options.passwordFile;
    if (!options.meterId.isEmpty())
        parts << QStringLiteral("id=") + options.meterId;
    if (!options.discovery)
        parts << QStringLiteral("no-discovery");
    if (options.queueCapacity)
        parts << QStringLiteral("queue=%1").arg(qulonglong(options.queueCapacity));
    return parts.join(QLatin1Char(' '));
}

// Adds the row once for each program in `programs`, tagged with its name.
void addRow(const QStringList& programs, const char* tag, const QStringList& arguments,
            Outcome outcome, const QString& says = {})
{
    for (const QString& program : programs) {
        QTest::addRow("%s: %s", qPrintable(program), tag)
            << program << arguments << outcome << says;
    }
}

} // namespace

class TestOptionParser : public QObject {
    Q_OBJECT

private slots:
    void bothPrograms_data();
    void bothPrograms();
};

void TestOptionParser::bothPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    // Error: the mistake, as the message says it. Run: the MQTT options read.
    QTest::addColumn<QString>("says");

    const QStringList both{Orvex, Recorder};
    const QStringList orvex{Orvex};
    const QStringList recorder{Recorder};

    // Asking for help or the version is never a mistake, whatever follows or
    // whatever combination came before.
    addRow(both, "--help", {"--help"}, Outcome::Help);
    addRow(both, "-h", {"-h"}, Outcome::Help);
    addRow(both, "-h after good options", {"--port", "ttyUSB0", "-h"}, Outcome::Help);
    addRow(orvex, "-h after a flag", {"--demo", "--port", "ttyUSB0", "-h"}, Outcome::Help);
    addRow(both, "help before a mistake", {"--help", "--frob"}, Outcome::Help);
    addRow(both, "help after an option that needs --mqtt", {"--no-discovery", "-h"}, Outcome::Help);
    addRow(recorder, "help among excluded options", {"--rate", "5", "--every-frame", "-h"},
           Outcome::Help);
    addRow(both, "--version", {"--version"}, Outcome::Version);
    addRow(both, "version after good options", {"--port", "ttyUSB0", "--version"},
           Outcome::Version);
    addRow(orvex, "version after a flag", {"--demo", "--port", "ttyUSB0", "--version"},
           Outcome::Version);
    addRow(both, "version before a mistake", {"--version", "--frob"}, Outcome::Version);
    addRow(recorder, "version before a mistaken value", {"--version", "--rate", "0"},
           Outcome::Version);
    addRow(both, "version after an option that needs --mqtt", {"--no-discovery", "--version"},
           Outcome::Version);
    addRow(recorder, "version among excluded options", {"--list-ports", "--find", "--version"},
           Outcome::Version);

    // What is no option of the program.
    addRow(both, "unknown option", {"--frob"}, Outcome::Error, "unknown option '--frob'");
    addRow(recorder, "the app's option", {"--demo"}, Outcome::Error, "unknown option '--demo'");
    addRow(orvex, "the recorder's option", {"--list-ports"}, Outcome::Error,
           "unknown option '--list-ports'");
    addRow(both, "unknown option with a value", {"--speed=9600"}, Outcome::Error,
           "unknown option '--speed'");
    addRow(both, "unknown short option", {"-x"}, Outcome::Error, "unknown option '-x'");
    addRow(both, "long option with one dash", {"-port", "ttyUSB0"}, Outcome::Error,
           "unknown option '-port'");
    addRow(both, "a plain argument", {"ttyUSB0"}, Outcome::Error, "unexpected argument 'ttyUSB0'");
    addRow(both, "a lone dash", {"-"}, Outcome::Error, "unexpected argument '-'");
    addRow(both, "a plain argument after a port", {"--port", "ttyUSB0", "/dev/ttyUSB1"},
           Outcome::Error, "unexpected argument '/dev/ttyUSB1'");
    addRow(recorder, "a plain argument after a recording option", {"--every-frame", "/dev/ttyUSB0"},
           Outcome::Error, "unexpected argument '/dev/ttyUSB0'");
    addRow(recorder, "find's paths end at the next option", {"--find", "a", "--list-ports", "b"},
           Outcome::Error, "unexpected argument 'b'");

    // The first mistake ends the parse.
    addRow(both, "mistake after good options", {"--port", "ttyUSB0", "--no-discovery", "--frob"},
           Outcome::Error, "unknown option '--frob'");
    addRow(orvex, "mistake after flags", {"--demo", "--start", "--frob"}, Outcome::Error,
           "unknown option '--frob'");
    addRow(both, "mistake before help", {"--frob", "--help"}, Outcome::Error,
           "unknown option '--frob'");
    addRow(both, "mistaken value before version", {"--mqtt-queue", "0", "--version"},
           Outcome::Error,
           "option '--mqtt-queue' needs a number of readings from 1 to 10000000, not '0'");

    // Values: after the option or joined by '='; a flag takes none.
    addRow(both, "version given a value", {"--version=2"}, Outcome::Error,
           "option '--version' takes no value");
    addRow(both, "help given a value", {"--help=1"}, Outcome::Error,
           "option '--help' takes no value");
    addRow(orvex, "flag given a value", {"--demo=yes"}, Outcome::Error,
           "option '--demo' takes no value");
    addRow(recorder, "flag given a value", {"--every-frame=yes"}, Outcome::Error,
           "option '--every-frame' takes no value");
    addRow(recorder, "find given a value by =", {"--find=/dev/ttyUSB0"}, Outcome::Error,
           "option '--find' takes no value");
    const QString portValue = QStringLiteral("option '--port' needs a value: NAME_OR_PATH");
    addRow(both, "port without its value", {"--port"}, Outcome::Error, portValue);
    // "--port --demo" is a forgotten value, never a port named --demo.
    addRow(both, "port followed by another option", {"--port", "--demo"}, Outcome::Error,
           portValue);
    addRow(orvex, "quit-after without its value", {"--start", "--quit-after"}, Outcome::Error,
           "option '--quit-after' needs a value: SECONDS");
    addRow(recorder, "output followed by another option", {"--output", "--format", "csv"},
           Outcome::Error, "option '--output' needs a value: FILE");
    // An empty name would fall back to the first listed port.
    const QString emptyPort = QStringLiteral("option '--port' needs a port name such as ttyUSB0 "
                                             "or a device path, not an empty text");
    addRow(both, "empty port", {"--port", ""}, Outcome::Error, emptyPort);
    addRow(both, "empty port joined by =", {"--port="}, Outcome::Error, emptyPort);

    // The MQTT options.
    addRow(both, "no MQTT option", {}, Outcome::Run, "");
    addRow(both, "a broker alone: the defaults", {"--mqtt", "mqtt://127.0.0.1"}, Outcome::Run,
           "mqtt://127.0.0.1:1883/orvex");
    addRow(both, "every MQTT option",
           {"--mqtt", "mqtts://bench@broker.lan:8884/lab/dmm", "--mqtt-ca", "ca.pem",
            "--mqtt-password-file", "pw.txt", "--meter-id", "bench_1-a", "--no-discovery",
            "--mqtt-queue", "200000"},
           Outcome::Run,
           "mqtts://bench@broker.lan:8884/lab/dmm ca=ca.pem password-file=pw.txt id=bench_1-a "
           "no-discovery queue=200000");
    addRow(both, "MQTT values joined by =, the largest queue",
           {"--mqtt=mqtt://h", "--meter-id=m1", "--mqtt-queue=10000000", "--mqtt-ca=a=b.pem"},
           Outcome::Run, "mqtt://h:1883/orvex ca=a=b.pem id=m1 queue=10000000");
    addRow(both, "the last broker given wins", {"--mqtt", "mqtt://a", "--mqtt", "mqtt://b/p"},
           Outcome::Run, "mqtt://b:1883/p");
    // The meter ID also names the meter in influx lines: no broker needed.
    addRow(both, "a meter ID without a broker", {"--meter-id", "m1"}, Outcome::Run, "id=m1");

    addRow(both, "broker without its URL", {"--mqtt"}, Outcome::Error,
           "option '--mqtt' needs a value: URL");
    addRow(both, "broker followed by another option", {"--mqtt", "--no-discovery"}, Outcome::Error,
           "option '--mqtt' needs a value: URL");
    addRow(both, "queue without its value", {"--mqtt", "mqtt://h", "--mqtt-queue"}, Outcome::Error,
           "option '--mqtt-queue' needs a value: N");
    addRow(both, "no-discovery given a value", {"--mqtt", "mqtt://h", "--no-discovery=1"},
           Outcome::Error, "option '--no-discovery' takes no value");
    addRow(both, "broker of another scheme", {"--mqtt", "http://h"}, Outcome::Error,
           "option '--mqtt': unknown scheme 'http': use mqtt:// or mqtts://");
    addRow(both, "a password in the URL", {"--mqtt", "mqtt://u:pw@h"}, Outcome::Error,
           "option '--mqtt': a password is never taken from the command line: put it in "
           "--mqtt-password-file FILE or in ORVEX_MQTT_PASSWORD");
    addRow(both, "an empty URL", {"--mqtt="}, Outcome::Error,
           "option '--mqtt': '' is no URL: write mqtt://host or mqtts://host");
    addRow(both, "empty CA file", {"--mqtt", "mqtt://h", "--mqtt-ca", ""}, Outcome::Error,
           "option '--mqtt-ca' needs a file name");
    addRow(both, "empty password file", {"--mqtt", "mqtt://h", "--mqtt-password-file="},
           Outcome::Error, "option '--mqtt-password-file' needs a file name");
    addRow(both, "meter ID with a space", {"--meter-id", "a b"}, Outcome::Error,
           "option '--meter-id' needs letters, digits, - and _ only, such as 'a_b', not 'a b'");
    addRow(both, "empty meter ID", {"--meter-id="}, Outcome::Error,
           "option '--meter-id' needs letters, digits, - and _ only, such as 'meter', not ''");
    for (const char* queue : {"0", "10000001", "-1", "1.5", "x", ""}) {
        const QString tag = QStringLiteral("queue '%1'").arg(QLatin1String(queue));
        addRow(both, qPrintable(tag), {"--mqtt", "mqtt://h", "--mqtt-queue", queue}, Outcome::Error,
               QStringLiteral("option '--mqtt-queue' needs a number of readings from 1 to "
                              "10000000, not '%1'")
                   .arg(QLatin1String(queue)));
    }
    for (const char* option :
         {"--mqtt-ca=ca.pem", "--mqtt-password-file=pw", "--no-discovery", "--mqtt-queue=5"}) {
        const QString given = QLatin1String(option);
        const QString name = given.section(QLatin1Char('='), 0, 0);
        addRow(both, qPrintable(name + QStringLiteral(" without a broker")), {given},
               Outcome::Error, QStringLiteral("option '%1' needs --mqtt URL").arg(name));
    }
    // A mistaken value is found before the combination is looked at.
    addRow(both, "mistaken value before a missing broker", {"--no-discovery", "--meter-id=a/b"},
           Outcome::Error,
           "option '--meter-id' needs letters, digits, - and _ only, such as 'a_b', not 'a/b'");
}

void TestOptionParser::bothPrograms()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    QFETCH(QString, says);

    const Parsed parsed = parsedBy(program, arguments);
    const CommandLineVerdict& verdict = parsed.verdict;
    QCOMPARE(verdict.outcome, outcome);
    switch (outcome) {
    case Outcome::Run:
        QCOMPARE(verdict.exitCode, 0);
        QVERIFY(verdict.message.isEmpty());
        QCOMPARE(described(parsed.mqtt), says);
        break;
    case Outcome::Error:
        QCOMPARE(verdict.exitCode, 2);
        QCOMPARE(verdict.message,
                 QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(program, says));
        break;
    case Outcome::Version:
        QCOMPARE(verdict.exitCode, 0);
        QCOMPARE(verdict.message, program + QStringLiteral(" " ORVEX_PROJECT_VERSION "\n"));
        break;
    case Outcome::Help: {
        QCOMPARE(verdict.exitCode, 0);
        QVERIFY(verdict.message.startsWith(QStringLiteral("Usage: %1 ").arg(program)));
        QVERIFY(verdict.message.endsWith(QLatin1Char('\n')));
        // A long option has its help on the next line.
        for (const char* option :
             {"-h, --help", "--version", "--port NAME_OR_PATH", "--mqtt URL", "--mqtt-ca FILE",
              "--mqtt-password-file FILE", "--meter-id ID", "--no-discovery", "--mqtt-queue N"}) {
            const QString shown = QStringLiteral("\n  %1").arg(QLatin1String(option));
            QVERIFY2(verdict.message.contains(shown + u' ') ||
                         verdict.message.contains(shown + u'\n'),
                     option);
        }
        for (const QString& line : verdict.message.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
        break;
    }
    }
}

QTEST_GUILESS_MAIN(TestOptionParser)
#include "tst_option_parser.moc"
