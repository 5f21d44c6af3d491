/*
 * Matches arguments to option rows and lays the same rows out as help text. readOption classifies
 * one argument, finds its row through findOption and moves the caller's index on when the value is
 * the next argument, so the caller's loop has only to step past the index it gets back. Nothing is
 * kept between calls, and the row pointers returned lead into the caller's table, which has to
 * outlive them.
 */
#include "core/options/option_table.h"

namespace {

constexpr int HelpColumn = 26;
constexpr int HelpWidth = 80;

// Words of `text` wrapped into lines of at most `width` characters.
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the joining space: at width 54 a line of 50 takes a word of 3 but not one of 4.
        // A word longer than the width gets a line to itself, unbroken.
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

} // namespace

const OptionSpec* findOption(std::span<const OptionSpec> options, const QString& name)
{
    for (const OptionSpec& known : options) {
        // Whole names only: '--por' finds nothing.
        if (name == QLatin1String(known.name) ||
            (known.shortName && name == QLatin1String(known.shortName)))
            return &known;
    }
    return nullptr;
}

QString optionHelpText(const QString& usage, const QString& about,
                       std::span<const OptionSpec> options, const QString& epilogue)
{
    QString text = usage;
    text += wrapped(about, HelpWidth).join(QLatin1Char('\n')) + QStringLiteral("\n\nOptions:\n");
    for (const OptionSpec& known : options) {
        QString names = QStringLiteral("  ");
        if (known.shortName)
            names += QLatin1String(known.shortName) + QStringLiteral(", ");
        names += QLatin1String(known.name);
        if (known.valueName)
            names += QLatin1Char(' ') + QLatin1String(known.valueName);
        else if (known.trailingArguments)
            names += QLatin1Char(' ') + QLatin1String(known.trailingArguments);
        const QStringList lines = wrapped(QLatin1String(known.help), HelpWidth - HelpColumn);
        for (int i = 0; i < lines.size(); ++i) {
            const QString lead = i == 0 ? names : QString();
            // Names of 25 characters or more get their own line, which keeps at least two spaces
            // before the help: '  --format tsv|csv|jsonl|influx' has 31.
            if (lead.size() >= HelpColumn - 1) {
                text += lead + QLatin1Char('\n');
                text += QString(HelpColumn, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
            } else {
                text += lead.leftJustified(HelpColumn) + lines[i] + QLatin1Char('\n');
            }
        }
    }
    if (!epilogue.isEmpty())
        text += QLatin1Char('\n') + epilogue;
    return text;
}

OptionToken readOption(std::span<const OptionSpec> options, const QStringList& arguments,
                       qsizetype& index)
{
    // Starts as Kind::Error, so the early returns for mistakes only have to set the text.
    OptionToken token;
    const QString& argument = arguments[index];
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
        token.kind = OptionToken::Kind::Positional;
        token.value = argument;
        return token;
    }

    // The first '=' splits, so '--output=a=b' has the value 'a=b'. A one-dash argument is looked
    // up whole, '=' included.
    const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf('=') : -1;
    token.name = equals < 0 ? argument : argument.left(equals);
    token.known = findOption(options, token.name);
    if (!token.known) {
        token.error = QStringLiteral("unknown option '%1'").arg(token.name);
        return token;
    }
    if (token.known->valueName) {
        // '--output=' counts as given with an empty value; refusing that is left to the option's
        // handler.
        if (equals >= 0) {
            token.value = argument.mid(equals + 1);
        } else if (index + 1 < arguments.size() &&
                   !arguments[index + 1].startsWith(QLatin1String("--"))) {
            token.value = arguments[++index];
        } else {
            token.error = QStringLiteral("option '%1' needs a value: %2")
                              .arg(token.name, QLatin1String(token.known->valueName));
            return token;
        }
    } else if (equals >= 0) {
        token.error = QStringLiteral("option '%1' takes no value").arg(token.name);
        return token;
    }
    token.kind = OptionToken::Kind::Option;
    return token;
}

QString versionText(const char* program)
{
    return QStringLiteral("%1 %2\n").arg(QLatin1String(program), QLatin1String(ORVEX_VERSION));
}

QString emptyPortMessage()
{
    return QStringLiteral("option '--port' needs a port name such as ttyUSB0 or a device path, "
                          "not an empty text");
}
