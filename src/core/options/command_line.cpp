#include "core/options/command_line.h"

#include <array>
#include <cmath>

namespace {

enum class Option {
    Port,
    Demo,
    Start,
    QuitAfter,
    NoJournal,
    Open,
    Protocol,
};

const std::array<OptionSpec, 7> Options = {{
    {int(Option::Port), nullptr, "--port", "NAME_OR_PATH",
     "Use this serial port instead of the first one the system lists: a name such as ttyUSB0 "
     "(looked up under /dev) or a path with a '/' in it, such as /dev/ttyUSB0 or ./meter; a "
     "HID serial cable by its node (hidraw3) or stable name (hid:usb-1-2); a network serial "
     "server as tcp://HOST:PORT."},
    {int(Option::Demo), nullptr, "--demo", nullptr,
     "Play the built-in simulated meter on a pseudo-terminal and use it."},
    {int(Option::Start), nullptr, "--start", nullptr, "Press Start as soon as the window is up."},
    {int(Option::QuitAfter), nullptr, "--quit-after", "SECONDS",
     "Close the window after this many seconds, 0 to 86400."},
    {int(Option::NoJournal), nullptr, "--no-journal", nullptr,
     "Keep no journal file of the recorded rows."},
    {int(Option::Open), nullptr, "--open", "FILE",
     "Open this recording (a journal, or orvex-record's tsv, csv or jsonl) in an analysis "
     "window; give --open once for each file."},
    {int(Option::Protocol), nullptr, "--protocol", "NAME",
     "The meter's protocol family (fs9721, the default; dtm0660, fs9922, ascii11, es519xx, "
     "ascii14-polled), or auto to find it on the port at Start. PORT SET's Meter choice is "
     "the same."},
}};

// Seconds as given, or nothing unless a finite number from 0 to a day. The
// range also keeps the conversion to milliseconds defined.
std::optional<std::chrono::milliseconds> quitAfterFrom(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > MaxQuitAfterSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// One of the program's own options into `options`; the mistake, or empty.
QString take(CommandLineOptions& options, Option option, const QString& value)
{
    switch (option) {
    case Option::Port:
        // An empty name would silently fall back to the first listed port.
        if (value.isEmpty())
            return emptyPortMessage();
        options.port = value;
        return {};
    case Option::Demo:
        options.demo = true;
        return {};
    case Option::Start:
        options.start = true;
        return {};
    case Option::QuitAfter:
        options.quitAfter = quitAfterFrom(value);
        if (!options.quitAfter) {
            return QStringLiteral("option '--quit-after' needs a number of seconds from 0 to "
                                  "86400, not '%1'")
                .arg(value);
        }
        return {};
    case Option::NoJournal:
        options.journal = false;
        return {};
    case Option::Open:
        if (value.isEmpty())
            return QStringLiteral("option '--open' needs a file");
        options.openFiles << value;
        return {};
    case Option::Protocol:
        if (value.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0) {
            options.findProtocol = true;
            return {};
        }
        if (const std::optional<::Protocol> protocol = protocolByName(value)) {
            options.protocol = *protocol;
            options.findProtocol = false;
            return {};
        }
        return QStringLiteral("option '--protocol' needs a family's name or auto, not '%1'")
            .arg(value);
    }
    return {};
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine out;
    CommandLineOptions& options = out.options;
    ProgramCommandLine program;
    program.program = "orvex";
    program.options = Options;
    program.usage = QStringLiteral("Usage: orvex [options]\n");
    program.about = QStringLiteral("Companion of a handheld digital multimeter that streams its "
                                   "display over a serial line.");
    program.mqtt = &options.mqtt;
    program.take = [&options](int option, const QString& value, qsizetype) {
        return take(options, Option(option), value);
    };

    static_cast<CommandLineVerdict&>(out) = parseOptions(program, arguments);
    if (out.outcome != CommandLine::Outcome::Run)
        options = {}; // nothing half-read goes with help or a mistake
    return out;
}
