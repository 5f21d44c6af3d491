/*
 * Turns the recorder's arguments into RecordOptions. parse ties a RecordOptionReader to the
 * callbacks of a ProgramCommandLine and runs parseOptions, which calls back with each of the
 * recorder's own values; the reader checks and stores the value and marks the option in its Given
 * flags. MQTT values go into the same options without passing through the reader. After the last
 * argument, checkCombinations weighs the flags and stored values together, because options may
 * come in any order. Port and output names are kept as bytes beside their text, since decoding can
 * lose what a file name needs.
 */
#include "core/options/record_options.h"

#include "core/options/option_table.h"
#include "core/ports/port_choice.h"

#include <array>
#include <cmath>

namespace {

// The numbers travel through OptionSpec::option as int and are cast back in parse. Each row
// carries its own number, so the order here need not match the table's.
enum class Option {
    Port,
    Rate,
    EveryFrame,
    Output,
    Format,
    Duration,
    ListPorts,
    Find,
    ProtocolName,
    ListProtocols,
    Dtr,
    Rts,
    Baud,
};

// The help lists the rows in this order. A new row needs the count raised: too small a count does
// not compile, while too large a one compiles and leaves rows with null names.
const std::array<OptionSpec, 13> Options = {{
    {int(Option::Port), nullptr, "--port", "NAME_OR_PATH",
     "Read the meter on this serial port instead of the first one the system lists (the "
     "console excepted): a name such as ttyUSB0 (looked up under /dev) or a path with a '/' "
     "in it, such as /dev/serial/by-id/usb-... or ./meter; a HID serial cable by its node "
     "(hidraw3) or stable name (hid:usb-1-2, as --list-ports shows it); a network serial "
     "server as tcp://HOST:PORT. auto waits for a meter: it "
     "listens on the ports there are, then on each cable plugged in, as --find does, and "
     "records the first on which a meter is heard, in the family heard; after an unplug it "
     "takes back that cable or the next one a meter is heard on."},
    {int(Option::ProtocolName), nullptr, "--protocol", "NAME|auto",
     "The meter's protocol family (fs9721, the default; --list-protocols names them all), "
     "which sets the line's speed, character shape and modem lines. auto listens on the port "
     "first, as --find does, and records in the family heard; a polled family is never heard "
     "and must be named."},
    {int(Option::Dtr), nullptr, "--dtr", "on|off",
     "Hold DTR high (on) or low (off) instead of the family's level: an opto-isolated cable "
     "takes its power from DTR high and RTS low."},
    {int(Option::Rts), nullptr, "--rts", "on|off",
     "Hold RTS high (on) or low (off) instead of the family's level."},
    {int(Option::Baud), nullptr, "--baud", "N",
     "Read the family at this one of its speeds instead of its first (--list-protocols "
     "gives them): an es519xx meter that sends at 2400, a polled meter set to 9600."},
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
     "Listen on the ports named (default: every port but the console), at 2400 baud for up "
     "to 1.8 s, then at 19200 for up to 1.1 s, with DTR high and RTS low and without writing "
     "a byte, and name those on which a meter is sending, with its protocol family and line.",
     "[PATH...]"},
    {int(Option::ListProtocols), nullptr, "--list-protocols", nullptr,
     "List the protocol families: name, line settings, whether the host must ask (polled), "
     "and what the meter sends."},
}};

constexpr const char* Program = "orvex-record";

// Exact lower-case match, so 'ON' or '1' gives nullopt. Callers have to test whether there is a
// value, not the value itself: 'off' is a present false.
std::optional<bool> levelFrom(const QString& text)
{
    if (text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

QString familyNames()
{
    QStringList names;
    // The length is passed along so that the name's data need not end in a null character.
    for (const ProtocolFamily* family : protocolFamilies())
        names << QLatin1String(family->name.data(), qsizetype(family->name.size()));
    return names.join(QStringLiteral(", "));
}

// toInt refuses an empty text and '60.5'. The range is also spelled out in the help row and in
// take's message, which have to change along with the constants.
std::optional<int> rateFrom(const QString& text)
{
    bool ok = false;
    const int rate = text.toInt(&ok);
    if (!ok || rate < MinSamplingRate || rate > MaxSamplingRate)
        return std::nullopt;
    return rate;
}

// A new format also has to be named in the --format row and in take's message.
std::optional<RecordFormat> formatFrom(const QString& text)
{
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
    // 1.5 becomes 1500. 0.0004 rounds to 0 and is raised to 1, so that a duration above zero does
    // not turn into none. The longest run is 31622400000 ms, more than 32 bits hold.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
}

// Which options were given, for the combinations refused after the parse.
struct Given {
    bool port = false;
    bool rate = false;
    bool everyFrame = false;
    bool output = false;
    bool format = false;
    bool duration = false;
    bool listPorts = false;
    bool find = false;
    bool listProtocols = false;
    bool protocol = false;
    bool modemLines = false; // --dtr or --rts
    bool baud = false;
    // Not set by take like the others, but by checkCombinations just before the flags are read.
    bool mqtt = false; // any of the MQTT options

    // An option that only makes sense while recording has to be counted here and named in the
    // message of combinationMistake; otherwise --list-ports, --find and --list-protocols would
    // accept it without a word.
    bool recordingOption() const
    {
        return port || rate || everyFrame || output || format || duration || protocol ||
               modemLines || baud || mqtt;
    }
};

QString combinationMistake(const Given& given)
{
    const int tasks = int(given.listPorts) + int(given.find) + int(given.listProtocols);
    if (tasks > 1) {
        // Unless --list-ports and --find are both given, --list-protocols is one of the two tasks,
        // and the other is whichever of them is set. With all three, only the first pair is
        // reported.
        return given.listPorts && given.find
                   ? QStringLiteral("options '--list-ports' and '--find' exclude each other")
                   : QStringLiteral("option '--list-protocols' excludes '%1'")
                         .arg(QLatin1String(given.find ? "--find" : "--list-ports"));
    }
    if (tasks == 1 && given.recordingOption()) {
        const char* task = given.listPorts ? "--list-ports"
                           : given.find    ? "--find"
                                           : "--list-protocols";
        return QStringLiteral("option '%1' takes no recording option (--port, --protocol, "
                              "--baud, --dtr, --rts, --rate, --every-frame, --output, --format, "
                              "--duration, --mqtt and its options)")
            .arg(QLatin1String(task));
    }
    // Reached with both flags only when no task is given, as each of them is a recording option
    // and is refused above beside a task.
    if (given.rate && given.everyFrame) {
        return QStringLiteral("options '--rate' and '--every-frame' exclude each other: every "
                              "frame is recorded at the meter's own pace");
    }
    return {};
}

// The bytes of the value read from argument `index`: the whole argument, or
// what follows the '=' of "--option=value".
QByteArray valueBytes(const QStringList& arguments, const QList<QByteArray>& raw, qsizetype index,
                      const QString& value)
{
    // Without matching raw arguments the text is encoded back in the local encoding.
    if (raw.size() != arguments.size())
        return value.toLocal8Bit();
    const QByteArray& argument = raw[index];
    // A value equal to the whole argument was given separately, so 'a=b' after --output stays
    // whole. Otherwise it was joined, and the first '=' ends the option's name: '--output=a=b'
    // gives 'a=b'.
    return arguments[index] == value ? argument : argument.mid(argument.indexOf('=') + 1);
}

// The program's own options, read into `options`. `raw` is argv's bytes when
// the command line came as bytes, else empty.
class RecordOptionReader {
public:
    RecordOptionReader(RecordOptions& options, const QStringList& arguments,
                       const QList<QByteArray>& raw)
        : options_(options), arguments_(arguments), raw_(raw)
    {
    }

    // Checks one value and stores it. An option given twice is no mistake: the later value
    // replaces the earlier one. A mistake may leave options_ partly changed, which does no harm
    // because parse resets the options on any outcome but Run.
    QString take(Option option, const QString& value, qsizetype index)
    {
        switch (option) {
        case Option::Port:
            if (value.isEmpty())
                return emptyPortMessage();
            // port keeps the text 'auto' as well. waitForPort is worked out anew each time, so
            // '--port auto --port ttyUSB0' does not wait.
            options_.port = value;
            options_.portBytes = valueBytes(arguments_, raw_, index, value);
            // A port named auto under /dev is not one: ./auto names a file.
            options_.waitForPort = value == QLatin1String("auto");
            given_.port = true;
            return {};
        case Option::Rate:
            if (const auto rate = rateFrom(value)) {
                options_.samplingRate = *rate;
                given_.rate = true;
                return {};
            }
            return QStringLiteral("option '--rate' needs a whole number of samples a minute from "
                                  "1 to 120, not '%1'")
                .arg(value);
        case Option::EveryFrame:
            options_.everyFrame = true;
            given_.everyFrame = true;
            return {};
        case Option::Output:
            // Empty text is refused because an empty output stands for standard output, which is
            // what '-' is stored as below.
            if (value.isEmpty())
                return QStringLiteral("option '--output' needs a file name (or -)");
            options_.output = value == QLatin1String("-") ? QString() : value;
            options_.outputBytes = options_.output.isEmpty()
                                       ? QByteArray()
                                       : valueBytes(arguments_, raw_, index, value);
            given_.output = true;
            return {};
        case Option::Format:
            if (const auto format = formatFrom(value)) {
                options_.format = *format;
                given_.format = true;
                return {};
            }
            return QStringLiteral("option '--format' needs tsv, csv, jsonl or influx, not '%1'")
                .arg(value);
        case Option::Duration:
            // A refused value is stored as nullopt, which doubles as the test. The limit in the
            // message repeats MaxDurationSeconds and has to follow it.
            options_.duration = durationFrom(value);
            if (!options_.duration) {
                return QStringLiteral("option '--duration' needs a number of seconds greater "
                                      "than 0 and at most 31622400, not '%1'")
                    .arg(value);
            }
            given_.duration = true;
            return {};
        case Option::ListPorts:
            // task keeps only the last task given; the flag beside it is what lets
            // combinationMistake notice two.
            options_.task = RecordOptions::Task::ListPorts;
            given_.listPorts = true;
            return {};
        case Option::Find:
            options_.task = RecordOptions::Task::Find;
            given_.find = true;
            return {};
        case Option::ListProtocols:
            options_.task = RecordOptions::Task::ListProtocols;
            given_.listProtocols = true;
            return {};
        case Option::ProtocolName:
            // Set for auto as well as for a name; waitMistake tells the two apart by findProtocol.
            given_.protocol = true;
            if (value == QLatin1String("auto")) {
                options_.findProtocol = true;
                return {};
            }
            if (const auto protocol = protocolByName(value)) {
                options_.protocol = *protocol;
                // Undoes an earlier '--protocol auto', so the last one given counts.
                options_.findProtocol = false;
                return {};
            }
            return QStringLiteral("option '--protocol' needs auto or a family's name (%1), not "
                                  "'%2'")
                .arg(familyNames(), value);
        case Option::Dtr:
        case Option::Rts: {
            // Stored as an optional, so that off stays distinct from an option not given, which
            // leaves the family's level in force.
            const auto level = levelFrom(value);
            if (!level) {
                return QStringLiteral("option '%1' needs on or off, not '%2'")
                    .arg(QLatin1String(option == Option::Dtr ? "--dtr" : "--rts"), value);
            }
            (option == Option::Dtr ? options_.dtr : options_.rts) = level;
            given_.modemLines = true;
            return {};
        }
        case Option::Baud: {
            bool ok = false;
            const int baud = value.toInt(&ok);
            // Only the form is checked here. Whether the family has this speed is left to
            // baudMistake, since --protocol may still follow.
            if (!ok || baud <= 0)
                return QStringLiteral("option '--baud' needs a speed in baud, not '%1'").arg(value);
            options_.baud = baud;
            given_.baud = true;
            return {};
        }
        }
        // Each Option returns within the switch. A new one without a case would end up here and be
        // accepted without effect.
        return {};
    }

    // A port to listen on, after --find.
    QString takeFindPath(const QString& path)
    {
        if (path.isEmpty())
            return QStringLiteral("option '--find' needs port paths, not an empty text");
        // "-" names standard input or output elsewhere on the command line, never a port.
        if (path == QLatin1String("-"))
            return QStringLiteral("option '--find' needs port paths: '-' is no port (write ./- "
                                  "for a file named -)");
        // Paths keep the order given, and one named twice stays twice.
        options_.findPaths << path;
        return {};
    }

    // Runs once, after the last argument, and reports the first mistake found. It also completes
    // the options: waitMistake may switch findProtocol on.
    QString checkCombinations()
    {
        // parseOptions stores the MQTT values itself, so their use can only be read off the
        // options.
        given_.mqtt = anyMqttOptionGiven(options_.mqtt);
        if (QString mistake = combinationMistake(given_); !mistake.isEmpty())
            return mistake;
        // Has to come before baudMistake: '--port auto --baud 2400' would otherwise be judged by
        // the speeds of a family that is not going to be used.
        if (QString mistake = waitMistake(); !mistake.isEmpty())
            return mistake;
        return baudMistake();
    }

    // --port auto records the family it hears: a family named, or a speed, is refused.
    QString waitMistake()
    {
        if (!options_.waitForPort)
            return {};
        // '--port auto' alone passes, and so does '--port auto --protocol auto'. A family counts
        // as named when --protocol was given and its last value was not auto.
        if ((given_.protocol && !options_.findProtocol) || given_.baud)
            return QStringLiteral("option '--port auto' records the family it hears: it takes "
                                  "no '--protocol NAME' or '--baud' (a polled meter is never "
                                  "heard and needs its port named)");
        // Makes '--port auto' imply '--protocol auto', so the user need not write both.
        options_.findProtocol = true;
        return {};
    }

    // A speed is one of the named family's: auto takes the speed it hears.
    QString baudMistake() const
    {
        if (!options_.baud)
            return {};
        // Still needed after waitMistake: it catches '--protocol auto --baud 2400' on a named
        // port.
        if (options_.findProtocol)
            return QStringLiteral("options '--baud' and '--protocol auto' exclude each other: "
                                  "auto reads the meter at the speed it heard");
        // Without --protocol this is the default family, so --baud alone is checked against that
        // one's speeds.
        const ProtocolFamily& family = protocolFamily(options_.protocol);
        QStringList speeds;
        // The speeds gathered on the way serve only the message. For a family read at 2400 and
        // 19200, '--baud 9600' matches neither and is told '2400, 19200'.
        for (const std::int32_t baud : family.bauds) {
            if (baud == *options_.baud)
                return {};
            speeds << QString::number(baud);
        }
        return QStringLiteral("option '--baud' needs a speed %1 is read at (%2), not '%3'")
            .arg(protocolName(family.id), speeds.join(QStringLiteral(", ")),
                 QString::number(*options_.baud));
    }

private:
    // The reader owns only its flags. The lists have to be the ones parseOptions walks, because
    // take's index counts into both.
    RecordOptions& options_;
    const QStringList& arguments_;
    const QList<QByteArray>& raw_;
    Given given_;
};

RecordCommandLine parse(const QStringList& arguments, const QList<QByteArray>& raw)
{
    RecordCommandLine out;
    // The reader and program.mqtt both write into out.options. The callbacks hold the reader by
    // reference, which is enough because parseOptions has finished with them before this function
    // returns.
    RecordOptionReader reader(out.options, arguments, raw);
    ProgramCommandLine program;
    program.program = Program;
    program.options = Options;
    program.usage = QStringLiteral("Usage: %1 [--port NAME_OR_PATH|auto] [--protocol NAME|auto] "
                                   "[options]\n"
                                   "       %1 --list-ports\n"
                                   "       %1 --list-protocols\n"
                                   "       %1 --find [PATH...]\n\n")
                        .arg(QLatin1String(Program));
    program.about =
        QStringLiteral("Records the readings of a handheld digital multimeter that streams its "
                       "display over a serial line, without a window. Each row is written as it "
                       "is recorded: time, index, value as the meter showed it, number, function "
                       "and unit. Ctrl+C (SIGINT) or SIGTERM stops it cleanly.");
    program.epilogue = QStringLiteral(
        "Exit status: 0 done (or a meter found), 1 the port could not be opened or\n"
        "--protocol auto heard no family it reads, the line was lost and not back at\n"
        "the end, the output could not be written, the broker refused the credentials\n"
        "at the start (or no meter found), 2 a mistake on the command line or a\n"
        "password or CA file that cannot be read.\n");
    program.mqtt = &out.options.mqtt;
    program.take = [&reader](int option, const QString& value, qsizetype index) {
        return reader.take(Option(option), value, index);
    };
    // The option's number is ignored because --find is the only row with trailing arguments. A
    // second such row would have to be told apart here.
    program.takeTrailing = [&reader](int, const QString& path) {
        return reader.takeFindPath(path);
    };
    program.combinationMistake = [&reader] { return reader.checkCombinations(); };

    // Assigns only the verdict part of out; the options, filled in by the callbacks during this
    // very call, stay as they are.
    static_cast<CommandLineVerdict&>(out) = parseOptions(program, arguments);
    if (out.outcome != RecordCommandLine::Outcome::Run)
        out.options = {}; // nothing half-read goes with help or a mistake
    return out;
}

} // namespace

RecordCommandLine parseRecordCommandLine(const QStringList& arguments)
{
    // No raw bytes exist here, so valueBytes encodes the port and output names from their text.
    return parse(arguments, {});
}

RecordCommandLine parseRecordCommandLine(const QList<QByteArray>& arguments)
{
    QStringList text;
    // One text for each byte argument, in the same order, so that an index fits both lists. The
    // text serves for matching and messages; portBytes and outputBytes are cut from the original
    // bytes.
    for (const QByteArray& argument : arguments)
        text << QString::fromLocal8Bit(argument);
    return parse(text, arguments);
}
