// orvex-record's command line: what each valid combination sets, and every
// mistake in its own options' values and combinations that ends the program with
// a message and status 2. What it shares with the app is in tst_option_parser.

#include "core/options/record_options.h"
#include "core/system/byte_path.h"
#include "decimal_comma.h"

#include <QtTest>

// Runs command lines through parseRecordCommandLine and compares the outcome, exit code, message
// and options it returns with what a table row expects. Qt Test pairs slots by name: a slot ending
// in _data fills the table, and its partner runs once for each row, fetching the cells by column
// name. Nothing is carried between rows, as each one parses its arguments anew. Text arguments go
// in as a QStringList and raw file names as a QList of QByteArray, while the last pair calls
// displayPath directly. The two types declared here are table columns, which Qt Test stores by
// their meta type.
Q_DECLARE_METATYPE(RecordOptions::Task)
Q_DECLARE_METATYPE(RecordFormat)

class TestRecordOptions : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        // An empty text means no problem. A failure in initTestCase makes Qt Test skip the test
        // slots, so a run without the locale it claims cannot pass for a real one.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void validCombinations_data();
    void validCombinations();
    void familyAndModemLines_data();
    void familyAndModemLines();
    void familySpeed_data();
    void familySpeed();
    void waitForPort_data();
    void waitForPort();
    void mistakes_data();
    void mistakes();
    void helpListsEveryOption();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void namesShownWithInvalidBytesEscaped_data();
    void namesShownWithInvalidBytesEscaped();
};

// A row names only the options it is about, and its other cells hold the defaults. So each row
// also checks that its options leave the rest alone.
void TestRecordOptions::validCombinations_data()
{
    using Task = RecordOptions::Task;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Task>("task");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("everyFrame");
    QTest::addColumn<QString>("output");
    QTest::addColumn<RecordFormat>("format");
    // A cell must have exactly its column's type, which is why the rows write -1ll or 500ll: a
    // plain int would not match qint64.
    QTest::addColumn<qint64>("durationMs"); // -1: until interrupted
    QTest::addColumn<QStringList>("findPaths");

    const QStringList none;
    QTest::newRow("nothing: first port, 120 a minute, tsv on stdout")
        << none << Task::Record << "" << 120 << false << "" << RecordFormat::Tsv << -1ll << none;
    // Seconds on the command line become milliseconds in the options: 10 is stored as 10000.
    QTest::newRow("every recording option")
        << QStringList{"--port",  "ttyUSB0",  "--rate", "30",         "--output",
                       "log.csv", "--format", "csv",    "--duration", "10"}
        << Task::Record << "ttyUSB0" << 30 << false << "log.csv" << RecordFormat::Csv << 10000ll
        << none;
    // The fraction 0.5 must give 500 ms under a decimal comma too. A reading of numbers that
    // followed the locale would stumble at the point.
    QTest::newRow("values joined by =") << QStringList{"--port=/dev/serial/by-id/usb-x", "--rate=1",
                                                       "--format=jsonl", "--duration=0.5"}
                                        << Task::Record << "/dev/serial/by-id/usb-x" << 1 << false
                                        << "" << RecordFormat::Jsonl << 500ll << none;
    QTest::newRow("influx line protocol")
        << QStringList{"--format", "influx"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Influx << -1ll << none;
    // The rate stays at its default of 120 beside everyFrame. Only a --rate that was really given
    // conflicts with --every-frame, as a row in mistakes_data() shows.
    QTest::newRow("every frame") << QStringList{"--every-frame", "--port", "./meter"}
                                 << Task::Record << "./meter" << 120 << true << ""
                                 << RecordFormat::Tsv << -1ll << none;
    // The dash is not kept as a name: output ends up empty, just as when --output is not given.
    QTest::newRow("output - is standard output")
        << QStringList{"--output", "-"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("the last of a repeated option wins")
        << QStringList{"--rate", "5", "--rate", "120", "--format", "csv", "--format", "tsv"}
        << Task::Record << "" << 120 << false << "" << RecordFormat::Tsv << -1ll << none;
    // 366 days of 86400 seconds are 31622400 seconds, and the limit itself is still accepted. In
    // milliseconds that is 31622400000, too large for 32 bits, so the column is a qint64.
    QTest::newRow("longest duration, 366 days")
        << QStringList{"--duration", "31622400"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << 31622400000ll << none;
    // 0.0001 s is a tenth of a millisecond and would round to 0. It is raised to 1, so that a
    // duration greater than 0 does not turn into none at all.
    QTest::newRow("a millisecond of duration is rounded, at least 1")
        << QStringList{"--duration", "0.0001"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << 1ll << none;
    QTest::newRow("list ports") << QStringList{"--list-ports"} << Task::ListPorts << "" << 120
                                << false << "" << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("find on every port") << QStringList{"--find"} << Task::Find << "" << 120 << false
                                        << "" << RecordFormat::Tsv << -1ll << none;
    // The paths after --find are kept in their order and as typed: ttyUSB1 gets no /dev/ put
    // before it here.
    QTest::newRow("find on the ports named")
        << QStringList{"--find", "/dev/ttyUSB0", "ttyUSB1", "./meter"} << Task::Find << "" << 120
        << false << "" << RecordFormat::Tsv << -1ll
        << QStringList{"/dev/ttyUSB0", "ttyUSB1", "./meter"};
    QTest::newRow("list protocols") << QStringList{"--list-protocols"} << Task::ListProtocols << ""
                                    << 120 << false << "" << RecordFormat::Tsv << -1ll << none;
    // With a directory before it the dash is an ordinary file name. The bare dash is refused, see
    // mistakes_data().
    QTest::newRow("find on a file named -")
        << QStringList{"--find", "./-"} << Task::Find << "" << 120 << false << ""
        << RecordFormat::Tsv << -1ll << QStringList{"./-"};
}

// QCOMPARE leaves the slot at its first failure, so the order counts: the options are looked at
// only once the outcome is known to be Run.
void TestRecordOptions::validCombinations()
{
    QFETCH(QStringList, arguments);
    QFETCH(RecordOptions::Task, task);
    QFETCH(QString, port);
    QFETCH(int, rate);
    QFETCH(bool, everyFrame);
    QFETCH(QString, output);
    QFETCH(RecordFormat, format);
    QFETCH(qint64, durationMs);
    QFETCH(QStringList, findPaths);

    // The list holds no program name: the row with an empty list stands for the program started
    // without options.
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    QCOMPARE(parsed.exitCode, 0);
    QVERIFY(parsed.message.isEmpty());
    const RecordOptions& o = parsed.options;
    QCOMPARE(o.task, task);
    QCOMPARE(o.port, port);
    QCOMPARE(o.samplingRate, rate);
    QCOMPARE(o.everyFrame, everyFrame);
    QCOMPARE(o.output, output);
    QCOMPARE(o.format, format);
    // The column's -1 stands for an optional without a value. Both sides must agree on that before
    // the number itself is compared below.
    QCOMPARE(o.duration.has_value(), durationMs >= 0);
    // A row without a duration has nothing left to compare here, and reading the empty optional
    // would be undefined. The cast gives QCOMPARE the same type on both sides.
    if (o.duration)
        QCOMPARE(qint64(o.duration->count()), durationMs);
    QCOMPARE(o.findPaths, findPaths);
}

void TestRecordOptions::familyAndModemLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("family"); // "auto" when it is to be found
    QTest::addColumn<QString>("dtr");    // "" when the family's level stands
    QTest::addColumn<QString>("rts");
    QTest::newRow("none given: fs9721 at its levels") << QStringList{} << "fs9721"
                                                      << ""
                                                      << "";
    QTest::newRow("a family by name") << QStringList{"--protocol", "es519xx"} << "es519xx"
                                      << ""
                                      << "";
    // Only the family's name ignores case, and it comes back in lower case. A format of TSV or a
    // level of ON is refused in mistakes_data().
    QTest::newRow("names are case-blind") << QStringList{"--protocol=DTM0660"} << "dtm0660"
                                          << ""
                                          << "";
    QTest::newRow("the polled family")
        << QStringList{"--protocol", "ascii14-polled"} << "ascii14-polled"
        << ""
        << "";
    QTest::newRow("auto") << QStringList{"--protocol", "auto"} << "auto"
                          << ""
                          << "";
    // The later name must also undo the search that auto asked for, or findProtocol would still be
    // set and the row would read "auto".
    QTest::newRow("the last family wins over auto")
        << QStringList{"--protocol", "auto", "--protocol", "ascii11"} << "ascii11"
        << ""
        << "";
    QTest::newRow("both lines over the family's")
        << QStringList{"--protocol", "fs9922", "--dtr", "on", "--rts=off"} << "fs9922"
        << "on"
        << "off";
    // The line that was not given stays unset in the options. It is not filled in with the level
    // of the family, so the two cases can still be told apart after parsing.
    QTest::newRow("one line, the other the family's") << QStringList{"--rts", "on"} << "fs9721"
                                                      << ""
                                                      << "on";
}

void TestRecordOptions::familyAndModemLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, family);
    QFETCH(QString, dtr);
    QFETCH(QString, rts);
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    const RecordOptions& o = parsed.options;
    QCOMPARE(o.task, RecordOptions::Task::Record);
    // findProtocol is asked first: while a family is to be found, the value in protocol is not
    // compared.
    QCOMPARE(o.findProtocol ? QStringLiteral("auto") : protocolName(o.protocol), family);
    // Turns the three states of a line into the table's text: no value gives an empty text, true
    // gives on and false gives off. The first test asks whether there is a value, the second reads
    // it.
    auto level = [](const std::optional<bool>& l) {
        return !l ? QString() : *l ? QStringLiteral("on") : QStringLiteral("off");
    };
    QCOMPARE(level(o.dtr), dtr);
    QCOMPARE(level(o.rts), rts);
}

// A family of several speeds is read at the one named, in either order.
void TestRecordOptions::familySpeed_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 0 is free to mean "none named" because --baud 0 is itself a mistake, so no valid row can
    // need it as a speed.
    QTest::addColumn<int>("baud"); // 0: none named, the family's first
    QTest::newRow("none named") << QStringList{"--protocol", "es519xx"} << 0;
    QTest::newRow("the slower form of a two-speed family")
        << QStringList{"--protocol", "es519xx", "--baud", "2400"} << 2400;
    // 9600 is no speed of fs9721, the family assumed until another is named. The row passes only
    // if the speed is checked against the family after all arguments have been read.
    QTest::newRow("named before the family")
        << QStringList{"--baud=9600", "--protocol", "ascii14-polled"} << 9600;
    // Naming the speed the family would have anyway still sets baud to 2400, where leaving it out
    // keeps it unset.
    QTest::newRow("the family's first, named") << QStringList{"--baud", "2400"} << 2400;
}

void TestRecordOptions::familySpeed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, baud);
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    // An unset baud becomes 0 here, to match the first row of the table.
    QCOMPARE(parsed.options.baud.value_or(0), baud);
}

void TestRecordOptions::waitForPort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("waits");
    QTest::addColumn<bool>("findsFamily");

    QTest::newRow("auto") << QStringList{"--port", "auto"} << true << true;
    QTest::newRow("auto joined by =") << QStringList{"--port=auto"} << true << true;
    // --protocol auto asks for what --port auto does anyway, so the two go together. A family
    // given by name does not, see waitTakesNoFamily.
    QTest::newRow("auto with the family found")
        << QStringList{"--protocol", "auto", "--port", "auto"} << true << true;
    // Only the exact word auto waits for a port. A path in front makes it a name like any other,
    // as ./- does for the dash.
    QTest::newRow("a file named auto") << QStringList{"--port", "./auto"} << false << false;
    // Both flags must follow the last --port. If the first one had switched the family search on
    // for good, the recording from ttyUSB0 would search as well.
    QTest::newRow("the last port wins")
        << QStringList{"--port", "auto", "--port", "ttyUSB0"} << false << false;
}

// --port auto records the family it hears, as --protocol auto does.
void TestRecordOptions::waitForPort()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, waits);
    QFETCH(bool, findsFamily);

    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    QCOMPARE(parsed.options.waitForPort, waits);
    QCOMPARE(parsed.options.findProtocol, findsFamily);
}

// The error column holds only the middle of the message. mistakes() puts the program's name before
// it and the hint about --help after it.
void TestRecordOptions::mistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // An empty output in the options means standard output, so an empty name must be refused: let
    // through, it would send the recording there unasked.
    QTest::newRow("empty output") << QStringList{"--output", ""}
                                  << "option '--output' needs a file name (or -)";
    QTest::newRow("empty path to find")
        << QStringList{"--find", ""} << "option '--find' needs port paths, not an empty text";
    const QString dashIsNoPort =
        "option '--find' needs port paths: '-' is no port (write ./- for a file named -)";
    QTest::newRow("standard input to find") << QStringList{"--find", "-"} << dashIsNoPort;
    // The dash is refused at any place in the list, not only as the first path.
    QTest::newRow("standard input among ports to find")
        << QStringList{"--find", "/dev/ttyUSB0", "-"} << dashIsNoPort;

    // 0 and 121 lie just outside the range. 1e2 would be 100 if read as a floating-point number,
    // and 60/min starts with a valid number, so the whole text has to be a plain integer.
    for (const char* rate : {"0", "121", "-5", "1.5", "abc", "", "60/min", "1e2"}) {
        QTest::addRow("rate '%s'", rate)
            << QStringList{"--rate", QString::fromLatin1(rate)}
            << QStringLiteral("option '--rate' needs a whole number of samples a minute from 1 "
                              "to 120, not '%1'")
                   .arg(QString::fromLatin1(rate));
    }
    for (const char* format : {"TSV", "xlsx", "json", ""}) {
        QTest::addRow("format '%s'", format)
            << QStringList{"--format", QString::fromLatin1(format)}
            << QStringLiteral("option '--format' needs tsv, csv, jsonl or influx, not '%1'")
                   .arg(QString::fromLatin1(format));
    }
    // Every comparison with nan is false, so a test for "too small or too large" alone would let
    // it pass. 31622400.5 is half a second over the limit, and 10s must not be read as 10.
    for (const char* seconds : {"0", "-1", "nan", "inf", "31622400.5", "10s", ""}) {
        QTest::addRow("duration '%s'", seconds)
            << QStringList{"--duration", QString::fromLatin1(seconds)}
            << QStringLiteral("option '--duration' needs a number of seconds greater than 0 and "
                              "at most 31622400, not '%1'")
                   .arg(QString::fromLatin1(seconds));
    }

    // Shared end of the messages for --list-ports, --find and --list-protocols, which refuse the
    // same options. When a recording option is added to the program's list, this text has to
    // change with it.
    const QString recordingOptions = QStringLiteral(
        "takes no recording option (--port, --protocol, --baud, --dtr, --rts, --rate, "
        "--every-frame, "
        "--output, --format, --duration, --mqtt and its options)");
    QTest::newRow("rate with every frame")
        << QStringList{"--rate", "60", "--every-frame"}
        << "options '--rate' and '--every-frame' exclude each other: every frame is recorded at "
           "the meter's own pace";
    QTest::newRow("list ports and find")
        << QStringList{"--list-ports", "--find"}
        << "options '--list-ports' and '--find' exclude each other";
    // The recording option comes first here and second in other rows: the order of the two does
    // not change the message.
    QTest::newRow("list ports with a port") << QStringList{"--port", "ttyUSB0", "--list-ports"}
                                            << "option '--list-ports' " + recordingOptions;
    QTest::newRow("find with an output")
        << QStringList{"--find", "--output", "x"} << "option '--find' " + recordingOptions;
    QTest::newRow("find with a duration")
        << QStringList{"--duration", "5", "--find", "/dev/ttyUSB0"}
        << "option '--find' " + recordingOptions;
    // Publishing is recording too; this is found before what --mqtt needs.
    QTest::newRow("list ports with a broker")
        << QStringList{"--list-ports", "--mqtt", "mqtt://127.0.0.1"}
        << "option '--list-ports' " + recordingOptions;
    QTest::newRow("find with a meter ID")
        << QStringList{"--meter-id", "m1", "--find"} << "option '--find' " + recordingOptions;
    // The conflict with --list-ports is reported, not the missing --mqtt. Both would be true, so
    // this row fixes which one the user sees.
    QTest::newRow("list ports with an option that needs --mqtt")
        << QStringList{"--no-discovery", "--list-ports"}
        << "option '--list-ports' " + recordingOptions;
    QTest::newRow("no such family")
        << QStringList{"--protocol", "fs9999"}
        << "option '--protocol' needs auto or a family's name (fs9721, dtm0660, fs9922, ascii11, "
           "es519xx, ascii14-polled), not 'fs9999'";
    QTest::newRow("no family named at all")
        << QStringList{"--protocol="}
        << "option '--protocol' needs auto or a family's name (fs9721, dtm0660, fs9922, ascii11, "
           "es519xx, ascii14-polled), not ''";
    // Two lines times four levels give eight rows. Each row's name holds the option and the level,
    // so a failure tells which pair it was.
    for (const char* option : {"--dtr", "--rts"}) {
        for (const char* level : {"1", "high", "ON", ""}) {
            QTest::addRow("%s '%s'", option, level)
                << QStringList{QLatin1String(option), QLatin1String(level)}
                << QStringLiteral("option '%1' needs on or off, not '%2'")
                       .arg(QLatin1String(option), QLatin1String(level));
        }
    }
    // The message names --list-protocols first although --find was typed first, so its wording
    // does not depend on the order of the arguments.
    QTest::newRow("list protocols and find") << QStringList{"--find", "--list-protocols"}
                                             << "option '--list-protocols' excludes '--find'";
    QTest::newRow("list protocols and list ports")
        << QStringList{"--list-protocols", "--list-ports"}
        << "option '--list-protocols' excludes '--list-ports'";
    QTest::newRow("list protocols with a family")
        << QStringList{"--list-protocols", "--protocol", "es519xx"}
        << "option '--list-protocols' " + recordingOptions;
    // --find hears every family at both speeds: a family or line levels say nothing to it.
    QTest::newRow("find with a family")
        << QStringList{"--find", "--protocol", "auto"} << "option '--find' " + recordingOptions;
    QTest::newRow("find with DTR")
        << QStringList{"--dtr", "off", "--find"} << "option '--find' " + recordingOptions;
    QTest::newRow("find with a speed")
        << QStringList{"--find", "--baud", "2400"} << "option '--find' " + recordingOptions;
    // The speeds in the message are those of the family named, in the family's order. 9600 is a
    // real speed, but of ascii14-polled, so it is judged by family and not by one common list.
    QTest::newRow("a speed the family is not read at")
        << QStringList{"--baud", "9600", "--protocol", "es519xx"}
        << "option '--baud' needs a speed es519xx is read at (19200, 2400), not '9600'";
    // Without --protocol the speed is checked against fs9721, the default. 19200 would be right
    // for es519xx.
    QTest::newRow("the default family has one speed")
        << QStringList{"--baud=19200"}
        << "option '--baud' needs a speed fs9721 is read at (2400), not '19200'";
    QTest::newRow("a speed with auto")
        << QStringList{"--protocol", "auto", "--baud", "2400"}
        << "options '--baud' and '--protocol auto' exclude each other: auto reads the meter at "
           "the speed it heard";
    // These texts are no speed at all and are refused as such, before any family is consulted: the
    // message for 0 lists no speeds.
    for (const char* baud : {"fast", "0", "-2400", ""}) {
        QTest::addRow("--baud '%s'", baud)
            << QStringList{QStringLiteral("--baud"), QLatin1String(baud)}
            << QStringLiteral("option '--baud' needs a speed in baud, not '%1'")
                   .arg(QLatin1String(baud));
    }
    // One message serves both the family and the speed, whichever side of --port auto they stand
    // on.
    const QString waitTakesNoFamily =
        "option '--port auto' records the family it hears: it takes no '--protocol NAME' or "
        "'--baud' (a polled meter is never heard and needs its port named)";
    QTest::newRow("a family named with --port auto")
        << QStringList{"--port", "auto", "--protocol", "es519xx"} << waitTakesNoFamily;
    QTest::newRow("a speed with --port auto")
        << QStringList{"--baud", "2400", "--port", "auto"} << waitTakesNoFamily;
    // --help does not save a command line that already had a mistake before it: the outcome is
    // Error, and the help is not shown.
    QTest::newRow("a mistake before help") << QStringList{"--rate", "0", "--help"}
                                           << "option '--rate' needs a whole number of samples a "
                                              "minute from 1 to 120, not '0'";
}

void TestRecordOptions::mistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    // The message is compared whole, down to its line breaks, so any change of wording in the
    // parser has to be made in the table too.
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Error);
    QCOMPARE(parsed.exitCode, 2);
    QCOMPARE(parsed.message,
             QStringLiteral("orvex-record: %1\nTry 'orvex-record --help' for the options.\n")
                 .arg(error));
}

// What --help and its mistakes share with the app is tested with it in
// tst_option_parser; here, that the help lists this program's own options.
void TestRecordOptions::helpListsEveryOption()
{
    const RecordCommandLine parsed = parseRecordCommandLine(QStringList{"--help"});
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Help);
    QVERIFY(parsed.message.startsWith(QStringLiteral("Usage: orvex-record ")));
    // The texts include the placeholder for the value, so a renamed placeholder fails here as well
    // as a missing option.
    for (const char* option :
         {"--port NAME_OR_PATH", "--rate N", "--every-frame", "--output FILE",
          "--format tsv|csv|jsonl|influx", "--duration SECONDS", "--list-ports", "--find [PATH...]",
          "--protocol NAME|auto", "--baud N", "--dtr on|off", "--rts on|off", "--list-protocols"}) {
        // A long option has its help on the next line.
        const QString shown = QStringLiteral("\n  %1").arg(QLatin1String(option));
        // The line break and two spaces before the option demand an entry of its own, not a
        // mention within a sentence. The space or line break after it demands its end: without
        // that, "--baud N" would also be found in "--baud NAME".
        QVERIFY2(parsed.message.contains(shown + u' ') || parsed.message.contains(shown + u'\n'),
                 option);
    }
    QVERIFY(parsed.message.contains(QStringLiteral("Exit status: 0")));
}

// Linux file names are bytes: --port and --output reach open() as argv gave them.
void TestRecordOptions::namesKeepTheirBytes_data()
{
    // The byte columns need QByteArray written out in the rows, because Qt Test stores a bare
    // literal as a QString. In the literals a \x escape takes in every hex digit after it, so the
    // character that follows must not be one, like the dot after \xfe.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("values after their options")
        << QList<QByteArray>{"--port", "/tmp/meter\xff", "--output", "out\xfe.tsv"}
        << QByteArray("/tmp/meter\xff") << QByteArray("out\xfe.tsv");
    // Only the first = separates the option from its value: --output=a=b gives a=b. \xc3 begins a
    // UTF-8 sequence that is not finished, and still has to arrive unchanged.
    QTest::newRow("values joined by =, an = in the value")
        << QList<QByteArray>{"--port=ttyUSB\xc3", "--output=a=b\xff.csv"}
        << QByteArray("ttyUSB\xc3") << QByteArray("a=b\xff.csv");
    QTest::newRow("UTF-8 as it is") << QList<QByteArray>{"--output", "Z\xc3\xa4hler.tsv"}
                                    << QByteArray() << QByteArray("Z\xc3\xa4hler.tsv");
    // As with text arguments, the dash leaves the output name empty, here in its byte form.
    QTest::newRow("- is standard output")
        << QList<QByteArray>{"--output", "-"} << QByteArray() << QByteArray();
}

void TestRecordOptions::namesKeepTheirBytes()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, output);
    // The list of QByteArray picks the overload for raw arguments. A detour through QString would
    // replace the invalid bytes, and the name could not be had back from it.
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    QCOMPARE(parsed.options.portBytes, port);
    QCOMPARE(parsed.options.outputBytes, output);
}

void TestRecordOptions::namesShownWithInvalidBytesEscaped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Valid sequences are shown as their characters, here one of two bytes and one of four.
    QTest::newRow("UTF-8") << QByteArray("/dev/Z\xc3\xa4hler \xf0\x9f\x94\x8c")
                           << QStringLiteral("/dev/Z\u00e4hler \U0001F50C");
    // 0xFF occurs nowhere in valid UTF-8. It is shown as a backslash, an x and two capital hex
    // digits.
    QTest::newRow("a byte that starts nothing")
        << QByteArray("out\xff.tsv") << QStringLiteral("out\\xFF.tsv");
    // 0xC3 announces a second byte, but the name ends. The decoder must stop there and show the
    // lone byte.
    QTest::newRow("a sequence cut short") << QByteArray("a\xc3") << QStringLiteral("a\\xC3");
    // 0xC0 0xAF would decode to 0x2F, the slash, in two bytes where one is enough. UTF-8 forbids
    // that, and showing a slash would suggest a directory that the name does not have.
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF");
    // The three bytes would decode to U+D800, half of a surrogate pair and no character by itself,
    // so each byte is escaped singly.
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    // The name is the five characters a, backslash, x, f, f. Doubling the backslash keeps it apart
    // from a name with the byte 0xFF, which is shown with a single one.
    QTest::newRow("a backslash and x, as typed")
        << QByteArray("a\\xff") << QStringLiteral("a\\\\xff");
}

void TestRecordOptions::namesShownWithInvalidBytesEscaped()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(displayPath(name), shown);
}

// Creates a QCoreApplication, so the test runs without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordOptions)
#include "tst_record_options.moc"
