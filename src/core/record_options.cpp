/*
 * Turns the arguments of orvex-record into a set of options, a help or version text, or an error
 * message with exit code 2. Both public overloads end in parse(), which takes one token after
 * another from readOption(), checks and stores its value and notes in Given that the option was
 * there. The first mistake, --help or --version ends the walk at once. Combinations are judged
 * only after the last argument, so the order in which the options were typed does not matter to
 * them.
 */
#include "core/record_options.h"

#include "core/option_table.h"
#include "core/port_choice.h"

#include <array>
#include <cmath>

namespace {

// The numbers tie three things together: the table rows, the switch in parse() and the MQTT
// options, whose distance from Mqtt is an index into AllMqttOptions. An entry put between Mqtt and
// MqttQueue without its partner there would shift the ones after it.
enum class Option {
    Help,
    Version,
    Port,
    Rate,
    EveryFrame,
    Output,
    Format,
    Duration,
    ListPorts,
    Find,
    Mqtt, // the MQTT options follow in the order of AllMqttOptions
    MqttCa,
    MqttPasswordFile,
    MeterId,
    NoDiscovery,
    MqttQueue,
};

// The one table behind both parsing and the help text. Each row holds the id, the short and long
// spelling, the name of the value and the help; nullptr stands where there is no short form or no
// value. The size is fixed, so a new option must raise it, and a size larger than the number of
// rows would leave blank rows at the end.
const std::array<OptionSpec, 16> Options = {{
    {int(Option::Help), "-h", "--help", nullptr, "Show this help and exit."},
    {int(Option::Version), nullptr, "--version", nullptr, "Show the version and exit."},
    {int(Option::Port), nullptr, "--port", "NAME_OR_PATH",
     "Read the meter on this serial port instead of the first one the system lists (the "
     "console excepted): a name such as ttyUSB0 (looked up under /dev) or a path with a '/' "
     "in it, such as /dev/serial/by-id/usb-... or ./meter."},
    {int(Option::Rate), nullptr, "--rate", "N", "Record N samples a minute, 1 to 120 (120)."},
    {int(Option::EveryFrame), nullptr, "--every-frame", nullptr,
     "Record every reading the meter sends instead of sampling at a rate."},
    {int(Option::Output), nullptr, "--output", "FILE",
     "Write the rows to FILE (replaced if it exists) instead of standard output; - is "
     "standard output."},
    {int(Option::Format), nullptr, "--format", "tsv|csv|jsonl|influx",
     "Tab-separated (the default) or comma-separated values with a header line, one JSON "
     "object a line, or InfluxDB line protocol (nanosecond times, for Telegraf's execd "
     "input)."},
    {int(Option::Duration), nullptr, "--duration", "SECONDS",
     "Stop after this many seconds (greater than 0). Without it, record until interrupted."},
    {int(Option::ListPorts), nullptr, "--list-ports", nullptr,
     "List the serial ports: name, device, stable name, adapter, and whether you can open it."},
    {int(Option::Find), nullptr, "--find", nullptr,
     "Listen for 2 s on the ports named (default: every port but the console) and name those "
     "on which a meter is sending.",
     "[PATH...]"},
    mqttOptionSpec(int(Option::Mqtt), MqttOption::Mqtt),
    mqttOptionSpec(int(Option::MqttCa), MqttOption::Ca),
    mqttOptionSpec(int(Option::MqttPasswordFile), MqttOption::PasswordFile),
    mqttOptionSpec(int(Option::MeterId), MqttOption::MeterId),
    mqttOptionSpec(int(Option::NoDiscovery), MqttOption::NoDiscovery),
    mqttOptionSpec(int(Option::MqttQueue), MqttOption::Queue),
}};

constexpr const char* Program = "orvex-record";

QString helpText()
{
    // One arg() fills every %1, so all three usage lines take the name from Program.
    const QString usage = QStringLiteral("Usage: %1 [--port NAME_OR_PATH] [options]\n"
                                         "       %1 --list-ports\n"
                                         "       %1 --find [PATH...]\n\n")
                              .arg(QLatin1String(Program));
    const QString about =
        QStringLiteral("Records the readings of a handheld digital multimeter that streams its "
                       "display over a serial line, without a window. Each row is written as it "
                       "is recorded: time, index, value as the meter showed it, number, function "
                       "and unit. Ctrl+C (SIGINT) or SIGTERM stops it cleanly.");
    const QString exitStatus = QStringLiteral(
        "Exit status: 0 done (or a meter found), 1 the port could not be opened, the\n"
        "line was lost and not back at the end, the output could not be written, the\n"
        "broker refused the credentials at the start (or no meter found), 2 a mistake\n"
        "on the command line or a password or CA file that cannot be read.\n");
    return optionHelpText(usage, about, Options, exitStatus);
}

// Starts from a fresh result, so options read before the mistake do not reach the caller. The two
// texts go into one arg() call because `what` often quotes the user's argument: a typed "%1" then
// stays as typed instead of becoming the program name.
RecordCommandLine failure(const QString& what)
{
    RecordCommandLine out;
    out.outcome = RecordCommandLine::Outcome::Error;
    out.exitCode = 2;
    out.message = QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n")
                      .arg(QLatin1String(Program), what);
    return out;
}

std::optional<int> rateFrom(const QString& text)
{
    bool ok = false;
    const int rate = text.toInt(&ok);
    // A number outside the limits is refused, not moved to the nearest one: "0" and "121" fail, as
    // do "60.5" and an empty text, which toInt() rejects. Both limits themselves are allowed.
    if (!ok || rate < MinSamplingRate || rate > MaxSamplingRate)
        return std::nullopt;
    return rate;
}

std::optional<RecordFormat> formatFrom(const QString& text)
{
    // The comparison is exact and minds the case, so "CSV" is refused.
    if (text == QLatin1String("tsv"))
        return RecordFormat::Tsv;
    if (text == QLatin1String("csv"))
        return RecordFormat::Csv;
    if (text == QLatin1String("jsonl"))
        return RecordFormat::Jsonl;
    if (text == QLatin1String("influx"))
        return RecordFormat::Influx;
    return std::nullopt;
}

// A finite number of seconds above 0 and up to the longest run, in milliseconds
// (rounded, at least 1).
std::optional<std::chrono::milliseconds> durationFrom(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0.0 || seconds > MaxDurationSeconds)
        return std::nullopt;
    // "1.5" gives 1500 ms. "0.0002" is above 0 but rounds to 0 ms, so the minimum of 1 keeps an
    // accepted duration from becoming none.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
}

// Which options were given, for the combinations refused after the parse.
struct Given {
    // These flags are kept apart from the option values because "--rate 120" stores the same
    // number as the default; only a flag shows that it was typed.
    bool port = false;
    bool rate = false;
    bool everyFrame = false;
    bool output = false;
    bool format = false;
    bool duration = false;
    bool listPorts = false;
    bool find = false;
    bool mqtt = false; // any of the MQTT options

    // Options that make sense only while recording. A new one has to be added here, or
    // --list-ports and --find would accept it and ignore it.
    bool recordingOption() const
    {
        return port || rate || everyFrame || output || format || duration || mqtt;
    }
};

// Returns the first mistake found, or an empty text when the combination is allowed.
QString combinationMistake(const Given& given)
{
    if (given.listPorts && given.find)
        return QStringLiteral("options '--list-ports' and '--find' exclude each other");
    // Both tasks together were refused above, so exactly one of them is set here and the message
    // can name it.
    if ((given.listPorts || given.find) && given.recordingOption()) {
        return QStringLiteral("option '%1' takes no recording option (--port, --rate, "
                              "--every-frame, --output, --format, --duration)")
            .arg(QLatin1String(given.listPorts ? "--list-ports" : "--find"));
    }
    if (given.rate && given.everyFrame) {
        return QStringLiteral("options '--rate' and '--every-frame' exclude each other: every "
                              "frame is recorded at the meter's own pace");
    }
    return {};
}

} // namespace

namespace {

// The bytes of the value readOption() took, ending at argument `index`: the
// whole argument, or what follows the '=' of "--option=value".
QByteArray valueBytes(const QStringList& arguments, const QList<QByteArray>& raw, qsizetype index,
                      const QString& value)
{
    // The raw list is empty when the caller had only decoded text; the bytes are then made by
    // encoding the value again. That is the fallback, because a file name that is not valid in the
    // local encoding does not survive decoding and encoding.
    if (raw.size() != arguments.size())
        return value.toLocal8Bit();
    const QByteArray& argument = raw[index];
    // With "--output" "x" the whole argument equals the value. With "--output=a=b" it does not,
    // and the cut after the first '=' gives "a=b", keeping the later '=' in the name.
    return arguments[index] == value ? argument : argument.mid(argument.indexOf('=') + 1);
}

// Declared ahead because the two public overloads call it before its body, which follows in a
// reopened unnamed namespace.
RecordCommandLine parse(const QStringList& arguments, const QList<QByteArray>& raw);

} // namespace

RecordCommandLine parseRecordCommandLine(const QStringList& arguments)
{
    // The empty raw list tells valueBytes() to encode the text itself.
    return parse(arguments, {});
}

RecordCommandLine parseRecordCommandLine(const QList<QByteArray>& arguments)
{
    // One text for each byte argument, in the same order, so that an index found in one list is
    // valid in the other.
    QStringList text;
    for (const QByteArray& argument : arguments)
        text << QString::fromLocal8Bit(argument);
    return parse(text, arguments);
}

namespace {

RecordCommandLine parse(const QStringList& arguments, const QList<QByteArray>& raw)
{
    RecordCommandLine out;
    // A reference into the result, so whatever the loop stores is already part of what is
    // returned.
    RecordOptions& options = out.options;
    Given given;
    bool takingFindPaths = false; // plain arguments after --find are its ports

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // On return `i` stands at the argument that held the value, which may be the one after the
        // option; valueBytes() below relies on that.
        const OptionToken token = readOption(Options, arguments, i);
        if (token.kind == OptionToken::Kind::Positional) {
            // Plain arguments are accepted only directly after --find or after another of its
            // paths.
            if (!takingFindPaths)
                return failure(QStringLiteral("unexpected argument '%1'").arg(token.value));
            if (token.value.isEmpty())
                return failure(
                    QStringLiteral("option '--find' needs port paths, not an empty text"));
            options.findPaths << token.value;
            continue;
        }
        // Any option closes the list of paths. In "--find a --port b c", the "c" is an unexpected
        // argument and not a second path.
        takingFindPaths = false;
        // Must come before token.known is read below, as an error token is described by its error
        // text alone.
        if (token.kind == OptionToken::Kind::Error)
            return failure(token.error);
        const QString& value = token.value;

        switch (Option(token.known->option)) {
        // Help is answered as soon as it is met, in a result of its own: "--help --bogus" shows
        // the help, while "--bogus --help" reports the mistake.
        case Option::Help: {
            RecordCommandLine help;
            help.outcome = RecordCommandLine::Outcome::Help;
            help.message = helpText();
            return help;
        }
        case Option::Version: {
            RecordCommandLine version;
            version.outcome = RecordCommandLine::Outcome::Version;
            version.message = versionText(Program);
            return version;
        }
        case Option::Port:
            if (value.isEmpty()) {
                return failure(emptyPortMessage());
            }
            // The text and its original bytes are set together so that they always name the same
            // port. When the option is repeated, the last one wins, as with the other single
            // values here.
            options.port = value;
            options.portBytes = valueBytes(arguments, raw, i, value);
            given.port = true;
            break;
        case Option::Rate:
            if (const auto rate = rateFrom(value)) {
                options.samplingRate = *rate;
            } else {
                return failure(QStringLiteral("option '--rate' needs a whole number of samples a "
                                              "minute from 1 to 120, not '%1'")
                                   .arg(value));
            }
            given.rate = true;
            break;
        case Option::EveryFrame:
            options.everyFrame = true;
            given.everyFrame = true;
            break;
        case Option::Output:
            if (value.isEmpty())
                return failure(QStringLiteral("option '--output' needs a file name (or -)"));
            // "-" is stored as an empty name, which stands for standard output; an empty argument
            // was refused above, so the two cannot be confused. The bytes are cleared as well, so
            // "--output a --output -" leaves no trace of "a". A file really called "-" can be
            // given as "./-".
            options.output = value == QLatin1String("-") ? QString() : value;
            options.outputBytes =
                options.output.isEmpty() ? QByteArray() : valueBytes(arguments, raw, i, value);
            given.output = true;
            break;
        case Option::Format:
            if (const auto format = formatFrom(value)) {
                options.format = *format;
            } else {
                return failure(
                    QStringLiteral("option '--format' needs tsv, csv, jsonl or influx, not '%1'")
                        .arg(value));
            }
            given.format = true;
            break;
        case Option::Duration:
            // Stored first and tested afterwards. On failure the whole result is dropped, so in an
            // accepted one an empty duration means that the option was not given.
            options.duration = durationFrom(value);
            if (!options.duration) {
                return failure(QStringLiteral("option '--duration' needs a number of seconds "
                                              "greater than 0 and at most 31622400, not '%1'")
                                   .arg(value));
            }
            given.duration = true;
            break;
        case Option::ListPorts:
            // A later --find would overwrite this task, but both flags stay set and
            // combinationMistake() refuses the pair.
            options.task = RecordOptions::Task::ListPorts;
            given.listPorts = true;
            break;
        case Option::Find:
            options.task = RecordOptions::Task::Find;
            given.find = true;
            // Set after the reset above, so it holds for the next token on; --find without paths
            // is allowed.
            takingFindPaths = true;
            break;
        case Option::Mqtt:
        case Option::MqttCa:
        case Option::MqttPasswordFile:
        case Option::MeterId:
        case Option::NoDiscovery:
        case Option::MqttQueue: {
            // The distance from Mqtt picks the entry: MqttPasswordFile is 12 and Mqtt is 10, which
            // gives index 2. The shared applyMqttOption() then checks and stores the value and
            // returns a text only for a mistake.
            const auto which = AllMqttOptions[token.known->option - int(Option::Mqtt)];
            if (const QString mistake = applyMqttOption(options.mqtt, which, value);
                !mistake.isEmpty())
                return failure(mistake);
            given.mqtt = true;
            break;
        }
        }
    }

    // Needs the complete set of flags, so it cannot move into the loop: "--rate 5" is fine until a
    // later "--every-frame" turns up.
    if (const QString mistake = combinationMistake(given); !mistake.isEmpty())
        return failure(mistake);
    // Called even when no MQTT option was given, so untouched MQTT settings must pass this check.
    if (const QString mistake = mqttCombinationMistake(options.mqtt); !mistake.isEmpty())
        return failure(mistake);
    return out;
}

} // namespace
