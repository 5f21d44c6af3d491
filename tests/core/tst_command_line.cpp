// The command line: what each option sets, and the mistakes that stop the
// program with a message and status 2 before any window opens.

#include "core/command_line.h"

#include <QtTest>

// Feeds argument lists to parseCommandLine and checks the outcome, exit code, message and options
// it returns. The arguments leave out the program name. The tests follow the four outcomes: a run
// with its options, an error, the help text and the version. Arguments count from left to right,
// so the first mistake, help or version request decides, and what follows it has no effect.
// Nothing is printed or ended here, as the parser hands back the text and the status.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void mistakes_data();
    void mistakes();
    void help_data();
    void help();
    void version_data();
    void version();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("quitAfterMs"); // -1: not given
    QTest::addColumn<bool>("journal");

    QTest::newRow("none: the first listed port, nothing pressed")
        << QStringList{} << "" << false << false << -1 << true;
    QTest::newRow("port by name") << QStringList{"--port", "ttyUSB0"} << "ttyUSB0" << false << false
                                  << -1 << true;
    QTest::newRow("port joined by =")
        << QStringList{"--port=/dev/ttyS1"} << "/dev/ttyS1" << false << false << -1 << true;
    QTest::newRow("port as a relative path")
        << QStringList{"--port", "./meter"} << "./meter" << false << false << -1 << true;
    QTest::newRow("the last port given wins") << QStringList{"--port", "ttyS0", "--port", "ttyUSB1"}
                                              << "ttyUSB1" << false << false << -1 << true;
    QTest::newRow("demo, start, quit after 2.5 s")
        << QStringList{"--demo", "--start", "--quit-after", "2.5"} << "" << true << true << 2500
        << true;
    QTest::newRow("quit at once") << QStringList{"--quit-after", "0"} << "" << false << false << 0
                                  << true;
    // The upper limit itself is allowed: 86400 s become 86400000 ms, which still fits an int.
    QTest::newRow("quit after a day, the longest")
        << QStringList{"--quit-after=86400"} << "" << false << false << 86400000 << true;
    QTest::newRow("seconds in exponent form")
        << QStringList{"--quit-after", "1e3"} << "" << false << false << 1000000 << true;
    // 0.0019 s are 1.9 ms, which round to 2; cutting would give 1.
    QTest::newRow("a millisecond is rounded, not cut")
        << QStringList{"--quit-after", "0.0019"} << "" << false << false << 2 << true;
    QTest::newRow("no journal") << QStringList{"--no-journal"} << "" << false << false << -1
                                << false;
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, port);
    QFETCH(bool, demo);
    QFETCH(bool, start);
    QFETCH(int, quitAfterMs);
    QFETCH(bool, journal);

    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Run);
    QCOMPARE(parsed.exitCode, 0);
    QVERIFY(parsed.message.isEmpty());
    QCOMPARE(parsed.options.port, port);
    QCOMPARE(parsed.options.demo, demo);
    QCOMPARE(parsed.options.start, start);
    // Whether a time was given is checked apart from its value, because 0 is a valid time meaning
    // quit at once. Only the -1 of the table stands for no time.
    QCOMPARE(parsed.options.quitAfter.has_value(), quitAfterMs >= 0);
    // Rows without a time leave the optional empty, and it must not be read then.
    if (parsed.options.quitAfter)
        QCOMPARE(qint64(parsed.options.quitAfter->count()), qint64(quitAfterMs));
    QCOMPARE(parsed.options.journal, journal);
}

void TestCommandLine::mistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option") << QStringList{"--frob"} << "unknown option '--frob'";
    // The message names the option only up to the = and leaves the value out.
    QTest::newRow("unknown option with a value")
        << QStringList{"--speed=9600"} << "unknown option '--speed'";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "unknown option '-x'";
    // The text after a single dash is reported whole, not split into -p, -o and so on. The ttyUSB0
    // behind it is never complained about, since the first mistake ends the parsing.
    QTest::newRow("long option with one dash")
        << QStringList{"-port", "ttyUSB0"} << "unknown option '-port'";
    QTest::newRow("a plain argument") << QStringList{"ttyUSB0"} << "unexpected argument 'ttyUSB0'";
    QTest::newRow("a lone dash") << QStringList{"-"} << "unexpected argument '-'";
    QTest::newRow("mistake after good options")
        << QStringList{"--demo", "--start", "--frob"} << "unknown option '--frob'";
    // A help request does not excuse a mistake that stands before it. The help rows have the
    // reverse order, where help wins.
    QTest::newRow("mistake before help")
        << QStringList{"--frob", "--help"} << "unknown option '--frob'";
    // The -1 is taken as the option's value in spite of its dash, so the message is about the
    // range and not about a missing value.
    QTest::newRow("mistake before version")
        << QStringList{"--quit-after", "-1", "--version"}
        << "option '--quit-after' needs a number of seconds from 0 to 86400, not '-1'";
    QTest::newRow("version given a value")
        << QStringList{"--version=2"} << "option '--version' takes no value";

    const QString portValue = QStringLiteral("option '--port' needs a value: NAME_OR_PATH");
    QTest::newRow("port without its value") << QStringList{"--port"} << portValue;
    // Here the next argument is not swallowed as a port name: --demo counts as an option, and the
    // port is left without its value.
    QTest::newRow("port followed by another option")
        << QStringList{"--port", "--demo"} << portValue;
    QTest::newRow("quit-after without its value")
        << QStringList{"--start", "--quit-after"} << "option '--quit-after' needs a value: SECONDS";
    QTest::newRow("flag given a value")
        << QStringList{"--demo=yes"} << "option '--demo' takes no value";

    // An empty name would fall back to the first listed port: the console here.
    const QString emptyPort = QStringLiteral("option '--port' needs a port name such as ttyUSB0 "
                                             "or a device path, not an empty text");
    // A value is present but empty, which is another mistake than a missing one and has its own
    // message.
    QTest::newRow("empty port") << QStringList{"--port", ""} << emptyPort;
    QTest::newRow("empty port joined by =") << QStringList{"--port="} << emptyPort;

    // Each text fails in its own way. A nan is neither below 0 nor above 86400, so a check for
    // those two alone would let it pass. 3e6 is a proper number but too large, and its 3000000000
    // ms would not fit a 32-bit int. 86400.001 lies just over the limit, 5s has text after the
    // number, and 1,5 must fail even where the comma is the decimal sign.
    for (const char* seconds :
         {"nan", "inf", "-inf", "3e6", "86400.001", "-1", "-0.5", "abc", "5s", "", "1,5"}) {
        QTest::addRow("quit after '%s'", seconds)
            << QStringList{"--quit-after", QString::fromLatin1(seconds)}
            << QStringLiteral("option '--quit-after' needs a number of seconds from 0 to 86400, "
                              "not '%1'")
                   .arg(QString::fromLatin1(seconds));
    }
}

void TestCommandLine::mistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Error);
    QCOMPARE(parsed.exitCode, 2);
    // The whole message is compared, with the program name in front, the hint on a second line and
    // the closing newline.
    QCOMPARE(parsed.message,
             QStringLiteral("orvex: %1\nTry 'orvex --help' for the options.\n").arg(error));
}

void TestCommandLine::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("after good options") << QStringList{"--demo", "--port", "ttyUSB0", "-h"};
    // Help ends the parsing, so the unknown option after it is not reported and the exit code
    // stays 0.
    QTest::newRow("before a mistake") << QStringList{"--help", "--frob"};
}

void TestCommandLine::help()
{
    QFETCH(QStringList, arguments);

    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Help);
    QCOMPARE(parsed.exitCode, 0);
    QVERIFY(parsed.message.startsWith(QStringLiteral("Usage: orvex [options]\n")));
    QVERIFY(parsed.message.endsWith(QLatin1Char('\n')));
    for (const char* option : {"-h, --help", "--version", "--port NAME_OR_PATH", "--demo",
                               "--start", "--quit-after SECONDS", "--no-journal"}) {
        // The newline and two spaces in front make sure that the option heads a line of the list
        // and is not merely mentioned in some description.
        QVERIFY2(parsed.message.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(option))),
                 option);
    }
    // Keeps the text within a terminal 80 characters wide. The closing newline yields an empty
    // last piece, which passes.
    for (const QString& line : parsed.message.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

void TestCommandLine::version_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("after good options") << QStringList{"--demo", "--port", "ttyUSB0", "--version"};
    QTest::newRow("before a mistake") << QStringList{"--version", "--frob"};
}

void TestCommandLine::version()
{
    QFETCH(QStringList, arguments);

    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Version);
    QCOMPARE(parsed.exitCode, 0);
    // The version is joined to the text as adjacent string literals, so the macro has to expand to
    // a quoted string.
    QCOMPARE(parsed.message, QStringLiteral("orvex " ORVEX_PROJECT_VERSION "\n"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
