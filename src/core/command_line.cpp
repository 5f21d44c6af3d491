/*
 * Turns the program's arguments into a CommandLine: the options to run with, or a message for
 * help, version or an error. parseCommandLine walks the arguments in order, lets readOption match
 * them against the Options table, and stores the values in a switch. The first mistake ends the
 * walk. An option's number in the enum ties its table row to its case.
 */
#include "core/command_line.h"

#include "core/option_table.h"

#include <array>
#include <cmath>

namespace {

enum class Option {
    Help,
    Version,
    Port,
    Demo,
    Start,
    QuitAfter,
    NoJournal,
    // parseCommandLine subtracts Mqtt from an option's number to index AllMqttOptions:
    // MqttPasswordFile is 9 and Mqtt is 7, so it reads entry 2. A new option placed among these
    // six would shift the ones after it.
    Mqtt, // the MQTT options follow in the order of AllMqttOptions
    MqttCa,
    MqttPasswordFile,
    MeterId,
    NoDiscovery,
    MqttQueue,
};

const std::array<OptionSpec, 13> Options = {{
    {int(Option::Help), "-h", "--help", nullptr, "Show this help and exit."},
    {int(Option::Version), nullptr, "--version", nullptr, "Show the version and exit."},
    {int(Option::Port), nullptr, "--port", "NAME_OR_PATH",
     "Use this serial port instead of the first one the system lists: a name such as ttyUSB0 "
     "(looked up under /dev) or a path with a '/' in it, such as /dev/ttyUSB0 or ./meter."},
    {int(Option::Demo), nullptr, "--demo", nullptr,
     "Play the built-in simulated meter on a pseudo-terminal and use it."},
    {int(Option::Start), nullptr, "--start", nullptr, "Press Start as soon as the window is up."},
    {int(Option::QuitAfter), nullptr, "--quit-after", "SECONDS",
     "Close the window after this many seconds, 0 to 86400."},
    {int(Option::NoJournal), nullptr, "--no-journal", nullptr,
     "Keep no journal file of the recorded rows."},
    mqttOptionSpec(int(Option::Mqtt), MqttOption::Mqtt),
    mqttOptionSpec(int(Option::MqttCa), MqttOption::Ca),
    mqttOptionSpec(int(Option::MqttPasswordFile), MqttOption::PasswordFile),
    mqttOptionSpec(int(Option::MeterId), MqttOption::MeterId),
    mqttOptionSpec(int(Option::NoDiscovery), MqttOption::NoDiscovery),
    mqttOptionSpec(int(Option::MqttQueue), MqttOption::Queue),
}};

constexpr const char* Program = "orvex";

QString helpText()
{
    const QString usage = QStringLiteral("Usage: %1 [options]\n").arg(QLatin1String(Program));
    return optionHelpText(usage,
                          QStringLiteral("Companion of a handheld digital multimeter that streams "
                                         "its display over a serial line."),
                          Options);
}

// Builds a new result, so options read before the mistake are not handed out.
CommandLine failure(const QString& what)
{
    CommandLine out;
    out.outcome = CommandLine::Outcome::Error;
    out.exitCode = 2;
    out.message = QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n")
                      .arg(QLatin1String(Program), what);
    return out;
}

// Seconds as given, or nothing unless a finite number from 0 to a day. The
// range also keeps the conversion to milliseconds defined.
std::optional<std::chrono::milliseconds> quitAfterFrom(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > MaxQuitAfterSeconds)
        return std::nullopt;
    // Rounds to the nearest millisecond: 1.5 gives 1500 and 0.0004 gives 0.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine out;
    CommandLineOptions& options = out.options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const OptionToken token = readOption(Options, arguments, i);
        // Positional and Error tokens return before token.known is read, so the switch sees
        // recognised options only.
        if (token.kind == OptionToken::Kind::Positional)
            return failure(QStringLiteral("unexpected argument '%1'").arg(token.value));
        if (token.kind == OptionToken::Kind::Error)
            return failure(token.error);
        const QString& value = token.value;

        switch (Option(token.known->option)) {
        case Option::Help: {
            // Ends the parse at once: a mistake earlier on the line has already been reported
            // instead, a later one is not reached, and options set so far are left out of the
            // result.
            CommandLine help;
            help.outcome = CommandLine::Outcome::Help;
            help.message = helpText();
            return help;
        }
        case Option::Version: {
            CommandLine version;
            version.outcome = CommandLine::Outcome::Version;
            version.message = versionText(Program);
            return version;
        }
        case Option::Port:
            if (value.isEmpty()) {
                // An empty name would silently fall back to the first listed port.
                return failure(emptyPortMessage());
            }
            options.port = value;
            break;
        case Option::Demo:
            options.demo = true;
            break;
        case Option::Start:
            options.start = true;
            break;
        case Option::QuitAfter:
            // Given twice, the last value stands. The 86400 in this message and in the help text
            // is written by hand, so a change of MaxQuitAfterSeconds has to be carried into both.
            options.quitAfter = quitAfterFrom(value);
            if (!options.quitAfter) {
                return failure(QStringLiteral("option '--quit-after' needs a number of seconds "
                                              "from 0 to 86400, not '%1'")
                                   .arg(value));
            }
            break;
        case Option::NoJournal:
            options.journal = false;
            break;
        case Option::Mqtt:
        case Option::MqttCa:
        case Option::MqttPasswordFile:
        case Option::MeterId:
        case Option::NoDiscovery:
        case Option::MqttQueue: {
            const auto which = AllMqttOptions[token.known->option - int(Option::Mqtt)];
            if (const QString mistake = applyMqttOption(options.mqtt, which, value);
                !mistake.isEmpty())
                return failure(mistake);
            break;
        }
        }
    }
    // Checked after the loop because options may come in any order: inside it, a set that a later
    // argument completes could be refused.
    if (const QString mistake = mqttCombinationMistake(options.mqtt); !mistake.isEmpty())
        return failure(mistake);
    return out;
}
