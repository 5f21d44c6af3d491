// The command line: what each of the app's own options sets, and the mistakes
// in their values that stop the program with a message and status 2 before any
// window opens. What it shares with orvex-record is in tst_option_parser.

#include "core/options/command_line.h"
#include "decimal_comma.h"

#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void options_data();
    void options();
    void openFiles_data();
    void openFiles();
    void protocol_data();
    void protocol();
    void mistakes_data();
    void mistakes();
    void helpListsEveryOption();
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
    QTest::newRow("quit after a day, the longest")
        << QStringList{"--quit-after=86400"} << "" << false << false << 86400000 << true;
    QTest::newRow("seconds in exponent form")
        << QStringList{"--quit-after", "1e3"} << "" << false << false << 1000000 << true;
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
    QCOMPARE(parsed.options.quitAfter.has_value(), quitAfterMs >= 0);
    if (parsed.options.quitAfter)
        QCOMPARE(qint64(parsed.options.quitAfter->count()), qint64(quitAfterMs));
    QCOMPARE(parsed.options.journal, journal);
}

void TestCommandLine::openFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("none") << QStringList{"--demo"} << QStringList{};
    QTest::newRow("one journal") << QStringList{"--open", "/tmp/2026-12-17_09-05-03.tsv"}
                                 << QStringList{"/tmp/2026-12-17_09-05-03.tsv"};
    QTest::newRow("several, in order, one joined by =")
        << QStringList{"--open", "b.csv", "--start", "--open=a.jsonl"}
        << QStringList{"b.csv", "a.jsonl"};
}

void TestCommandLine::openFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Run);
    QCOMPARE(parsed.options.openFiles, files);
}

void TestCommandLine::protocol_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("find");
    QTest::newRow("none: the segment family") << QStringList{} << int(Protocol::Fs9721) << false;
    QTest::newRow("a family by name")
        << QStringList{"--protocol", "es519xx"} << int(Protocol::Es519xx) << false;
    QTest::newRow("a name in capitals, joined by =")
        << QStringList{"--protocol=ASCII14-POLLED"} << int(Protocol::Ascii14Polled) << false;
    QTest::newRow("auto") << QStringList{"--protocol", "auto"} << int(Protocol::Fs9721) << true;
    QTest::newRow("a name after auto wins")
        << QStringList{"--protocol", "auto", "--protocol", "dtm0660"} << int(Protocol::Dtm0660)
        << false;
}

void TestCommandLine::protocol()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, protocol);
    QFETCH(bool, find);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Run);
    QCOMPARE(int(parsed.options.protocol), protocol);
    QCOMPARE(parsed.options.findProtocol, find);
}

void TestCommandLine::mistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // A value may start with one dash; a mistaken one is found before --version.
    QTest::newRow("mistake before version")
        << QStringList{"--quit-after", "-1", "--version"}
        << "option '--quit-after' needs a number of seconds from 0 to 86400, not '-1'";

    QTest::newRow("open with an empty name")
        << QStringList{"--open", ""} << "option '--open' needs a file";
    QTest::newRow("a protocol no family has")
        << QStringList{"--protocol", "fs9999"}
        << "option '--protocol' needs a family's name or auto, not 'fs9999'";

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
    QCOMPARE(parsed.message,
             QStringLiteral("orvex: %1\nTry 'orvex --help' for the options.\n").arg(error));
}

// What --help and its mistakes share with orvex-record is tested with it in
// tst_option_parser; here, that the help lists this program's own options.
void TestCommandLine::helpListsEveryOption()
{
    const CommandLine parsed = parseCommandLine({QStringLiteral("--help")});
    QCOMPARE(parsed.outcome, CommandLine::Outcome::Help);
    QVERIFY(parsed.message.startsWith(QStringLiteral("Usage: orvex [options]\n")));
    for (const char* option : {"--port NAME_OR_PATH", "--demo", "--start", "--quit-after SECONDS",
                               "--no-journal", "--open FILE", "--protocol NAME"}) {
        QVERIFY2(parsed.message.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(option))),
                 option);
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
