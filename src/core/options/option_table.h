#pragma once

// The option table that a program's command line is parsed against, and the
// --help text made from it. Shared by the app and the headless recorder, so that
// both read the same way.

#include <QString>
#include <QStringList>

#include <span>

struct OptionSpec {
    int option;            // the program's own enum value
    const char* shortName; // null for an option without one
    const char* name;      // with its dashes
    const char* valueName; // null for an option without a value
    const char* help;
    // For a flag that takes the plain arguments after it: how they are shown in
    // the help ("[PATH...]").
    const char* trailingArguments = nullptr;
};

// The table entry whose long or short name is `name`, or null.
const OptionSpec* findOption(std::span<const OptionSpec> options, const QString& name);

// "Usage: ..." lines, the program's purpose wrapped to 80 columns, then each
// option with its help in a column. `usage` and `epilogue` are used as given (each
// ends with a line break); `about` is wrapped.
QString optionHelpText(const QString& usage, const QString& about,
                       std::span<const OptionSpec> options, const QString& epilogue = {});

// One argument read against the table.
struct OptionToken {
    enum class Kind {
        Option,     // `known` with its `value` (empty for a flag)
        Positional, // `value` is an argument that is no option
        Error,      // `error` says what is wrong
    };
    Kind kind = Kind::Error;
    const OptionSpec* known = nullptr;
    QString name;  // the option as written, without "=value"
    QString value; // the option's value, or the positional argument
    QString error;
};

// Reads the argument at `index` and, for an option with a value, the value: joined
// by '=' (--port=ttyUSB0) or the next argument (--port ttyUSB0). A value may start
// with one dash (-1, - for standard output), never with two: "--port --demo" is a
// forgotten value. Leaves `index` on the last argument taken.
OptionToken readOption(std::span<const OptionSpec> options, const QStringList& arguments,
                       qsizetype& index);

// "orvex 1.2.0\n": what --version prints, the program's name and the version it
// was built as.
QString versionText(const char* program);

// Both programs refuse an empty --port: it would silently fall back to the first
// listed port.
QString emptyPortMessage();
