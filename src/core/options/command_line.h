#pragma once

// The program's command-line options. They are parsed before the GUI starts, so
// that --help and mistakes work without a display.

#include "core/meter/protocol_family.h"
#include "core/options/mqtt_options.h"
#include "core/options/option_parser.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

inline constexpr double MaxQuitAfterSeconds = 86400.0; // a day

struct CommandLineOptions {
    QString port;       // --port: a port name or a device path; empty: the first listed port
    bool demo = false;  // --demo: play the built-in simulated meter and use it
    bool start = false; // --start: press Start as soon as the window is up
    std::optional<std::chrono::milliseconds> quitAfter; // --quit-after: close the window then
    bool journal = true;                                // --no-journal turns it off
    MqttOptions mqtt;                                   // --mqtt and the options that go with it
    QStringList openFiles; // --open, once a file: recordings to look back at
    // --protocol: the meter's family, or found on the port at Start ("auto").
    Protocol protocol = DefaultProtocol;
    bool findProtocol = false;
};

// The parse's outcome, message and exit status, with the options read (the
// defaults unless the outcome is Run).
struct CommandLine : CommandLineVerdict {
    CommandLineOptions options;
};

// `arguments` are those after the program's name. An option's value follows it
// (--port ttyUSB0) or is joined to it by '=' (--port=ttyUSB0); the first mistake
// or -h/--help or --version, reading left to right, ends the parse.
CommandLine parseCommandLine(const QStringList& arguments);
