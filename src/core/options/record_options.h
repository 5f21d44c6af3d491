#pragma once

// The headless recorder's command line (orvex-record). Parsed before anything
// opens, so that --help and mistakes need no port and no event loop.

#include "core/meter/protocol_family.h"
#include "core/options/mqtt_options.h"
#include "core/options/option_parser.h"
#include "core/record/record_row.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

inline constexpr int DefaultRecordRate = 120;            // samples a minute
inline constexpr double MaxDurationSeconds = 31622400.0; // 366 days

struct RecordOptions {
    enum class Task {
        Record,        // record the meter's readings
        ListPorts,     // --list-ports: the system's serial ports and whether they can be opened
        Find,          // --find: listen on ports for a meter
        ListProtocols, // --list-protocols: the families, their lines, whether the host asks
    };
    Task task = Task::Record;
    QString port; // --port: a name or a path; empty: the first discovered port but the console
    QByteArray portBytes; // --port as the command line gave it: a file name is bytes
    // --port auto: wait for a port on which a meter is heard (those there, then each
    // one plugged in), record it in the family heard, and after an unplug take back
    // that port or the next one a meter is heard on.
    bool waitForPort = false;
    int samplingRate = DefaultRecordRate;
    bool everyFrame = false; // --every-frame: a row for every accepted frame
    QString output;          // --output: a file; empty: standard output
    QByteArray outputBytes;  // --output as the command line gave it
    RecordFormat format = RecordFormat::Tsv;
    std::optional<std::chrono::milliseconds> duration; // --duration: stop after that long
    QStringList findPaths; // --find PATH...: empty: every discovered port but the console
    MqttOptions mqtt;      // --mqtt and the options that go with it
    Protocol protocol = DefaultProtocol; // --protocol NAME
    bool findProtocol = false;           // --protocol auto: listen on the port first
    std::optional<bool> dtr;             // --dtr on|off: over the family's level
    std::optional<bool> rts;             // --rts on|off
    std::optional<std::int32_t> baud;    // --baud N: one of the family's speeds, not its first
};

// The parse's outcome, message and exit status, with the options read (the
// defaults unless the outcome is Run).
struct RecordCommandLine : CommandLineVerdict {
    RecordOptions options;
};

// `arguments` are those after the program's name. Values follow their option or
// are joined to it by '='. --find takes the plain arguments that follow it as the
// ports to listen on. The first mistake, -h/--help or --version, left to right,
// ends the parse; options that exclude each other are refused after it.
RecordCommandLine parseRecordCommandLine(const QStringList& arguments);
// The same from argv's bytes: the values of --port and --output keep theirs.
RecordCommandLine parseRecordCommandLine(const QList<QByteArray>& arguments);
