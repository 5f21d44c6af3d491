#pragma once

// The one walk over a command line that both programs make: -h/--help,
// --version, the MQTT options, unknown options, forgotten values, '=' forms,
// plain arguments and the message of the first mistake. Each program hands in
// its own options and takes their values in its own small handler.

#include "core/options/mqtt_options.h"
#include "core/options/option_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

// What the parse decided, whatever the program's options.
struct CommandLineVerdict {
    enum class Outcome {
        Run,     // go on with the options read
        Help,    // print `message` (the help text) on stdout and exit with `exitCode` (0)
        Version, // print `message` (name and version) on stdout and exit with `exitCode` (0)
        Error,   // print `message` on stderr and exit with `exitCode` (2)
    };
    Outcome outcome = Outcome::Run;
    QString message; // ends with a line break
    int exitCode = 0;
};

// A program's command line: its name, its own options and what it does with them.
struct ProgramCommandLine {
    const char* program; // in messages and --version
    // Listed in the help between --version and the MQTT options; `option` is the
    // program's own number for each.
    std::span<const OptionSpec> options;
    QString usage;               // the help's first lines, each ending with a line break
    QString about;               // the program's purpose, wrapped
    QString epilogue;            // after the options, as given; may be empty
    MqttOptions* mqtt = nullptr; // where the MQTT options go; required

    // Takes one of the program's own options. `valueIndex` is the argument the
    // value was read from. Returns the mistake, or empty.
    std::function<QString(int option, const QString& value, qsizetype valueIndex)> take;
    // Takes a plain argument that follows an option with trailing arguments
    // (--find PATH...); required when an option has them. Returns the mistake,
    // or empty.
    std::function<QString(int option, const QString& argument)> takeTrailing;
    // Options that exclude each other, once all are read; empty when all is well.
    // Checked before the MQTT options' own combinations.
    std::function<QString()> combinationMistake;
};

// `arguments` are those after the program's name. Reading left to right, the
// first mistake, -h/--help or --version ends the parse; combinations are checked
// only once every argument is read.
CommandLineVerdict parseOptions(const ProgramCommandLine& program, const QStringList& arguments);
