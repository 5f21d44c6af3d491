#include "core/command_line.h"

#include <array>
#include <cmath>

namespace {

enum class Option { Help, Port, Demo, Start, QuitAfter, NoJournal };

struct OptionSpec {
    Option option;
    const char* shortName; // null for an option without one
    const char* name;      // with its dashes
    const char* valueName; // null for an option without a value
    const char* help;
};

constexpr std::array<OptionSpec, 6> Options = {{
    {Option::Help, "-h", "--help", nullptr, "Show this help and exit."},
    {Option::Port, nullptr, "--port", "NAME_OR_PATH",
     "Use this serial port instead of the first one the system lists: a name such as ttyUSB0 "
     "(looked up under /dev) or a path with a '/' in it, such as /dev/ttyUSB0 or ./meter."},
    {Option::Demo, nullptr, "--demo", nullptr,
     "Play the built-in simulated meter on a pseudo-terminal and use it."},
    {Option::Start, nullptr, "--start", nullptr, "Press Start as soon as the window is up."},
    {Option::QuitAfter, nullptr, "--quit-after", "SECONDS",
     "Close the window after this many seconds, 0 to 86400."},
    {Option::NoJournal, nullptr, "--no-journal", nullptr,
     "Keep no journal file of the recorded rows."},
}};

constexpr const char* Program = "orvex";

const OptionSpec* findOption(const QString& name)
{
    for (const OptionSpec& spec : Options) {
        if (name == QLatin1String(spec.name) ||
            (spec.shortName && name == QLatin1String(spec.shortName)))
            return &spec;
    }
    return nullptr;
}

// Words of `text` wrapped into lines of at most `width` characters.
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString helpText()
{
    constexpr int column = 26;
    constexpr int width = 80;
    QString text = QStringLiteral("Usage: %1 [options]\n").arg(QLatin1String(Program));
    const QString about = QStringLiteral("Companion of a handheld digital multimeter that streams "
                                         "its display over a serial line.");
    text += wrapped(about, width).join(QLatin1Char('\n')) + QStringLiteral("\n\nOptions:\n");
    for (const OptionSpec& spec : Options) {
        QString names = QStringLiteral("  ");
        if (spec.shortName)
            names += QLatin1String(spec.shortName) + QStringLiteral(", ");
        names += QLatin1String(spec.name);
        if (spec.valueName)
            names += QLatin1Char(' ') + QLatin1String(spec.valueName);
        const QStringList lines = wrapped(QLatin1String(spec.help), width - column);
        for (int i = 0; i < lines.size(); ++i) {
            const QString lead = i == 0 ? names : QString();
            if (lead.size() >= column - 1) {
                text += lead + QLatin1Char('\n');
                text += QString(column, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
            } else {
                text += lead.leftJustified(column) + lines[i] + QLatin1Char('\n');
            }
        }
    }
    return text;
}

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
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine out;
    CommandLineOptions& options = out.options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            return failure(QStringLiteral("unexpected argument '%1'").arg(argument));

        const qsizetype equals =
            argument.startsWith(QLatin1String("--")) ? argument.indexOf('=') : -1;
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionSpec* spec = findOption(name);
        if (!spec)
            return failure(QStringLiteral("unknown option '%1'").arg(name));

        QString value;
        if (spec->valueName) {
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size() &&
                       !arguments[i + 1].startsWith(QLatin1String("--"))) {
                // A value may start with a single dash (-1), never with two: "--port --demo"
                // is a forgotten value, not a port named --demo.
                value = arguments[++i];
            } else {
                return failure(QStringLiteral("option '%1' needs a value: %2")
                                   .arg(name, QLatin1String(spec->valueName)));
            }
        } else if (equals >= 0) {
            return failure(QStringLiteral("option '%1' takes no value").arg(name));
        }

        switch (spec->option) {
        case Option::Help: {
            CommandLine help;
            help.outcome = CommandLine::Outcome::Help;
            help.message = helpText();
            return help;
        }
        case Option::Port:
            if (value.isEmpty()) {
                // An empty name would silently fall back to the first listed port.
                return failure(QStringLiteral("option '--port' needs a port name such as ttyUSB0 "
                                              "or a device path, not an empty text"));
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
        }
    }
    return out;
}
