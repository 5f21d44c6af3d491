// orvex-record's command line: what each valid combination sets, and every
// mistake in its own options' values and combinations that ends the program with
// a message and status 2. What it shares with the app is in tst_option_parser.

#include "core/options/record_options.h"
#include "core/system/byte_path.h"
#include "decimal_comma.h"

#include <QtTest>

Q_DECLARE_METATYPE(RecordOptions::Task)
Q_DECLARE_METATYPE(RecordFormat)

class TestRecordOptions : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void validCombinations_data();
    void validCombinations();
    void mistakes_data();
    void mistakes();
    void helpListsEveryOption();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void namesShownWithInvalidBytesEscaped_data();
    void namesShownWithInvalidBytesEscaped();
};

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
    QTest::addColumn<qint64>("durationMs"); // -1: until interrupted
    QTest::addColumn<QStringList>("findPaths");

    const QStringList none;
    QTest::newRow("nothing: first port, 120 a minute, tsv on stdout")
        << none << Task::Record << "" << 120 << false << "" << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("every recording option")
        << QStringList{"--port",  "ttyUSB0",  "--rate", "30",         "--output",
                       "log.csv", "--format", "csv",    "--duration", "10"}
        << Task::Record << "ttyUSB0" << 30 << false << "log.csv" << RecordFormat::Csv << 10000ll
        << none;
    QTest::newRow("values joined by =") << QStringList{"--port=/dev/serial/by-id/usb-x", "--rate=1",
                                                       "--format=jsonl", "--duration=0.5"}
                                        << Task::Record << "/dev/serial/by-id/usb-x" << 1 << false
                                        << "" << RecordFormat::Jsonl << 500ll << none;
    QTest::newRow("influx line protocol")
        << QStringList{"--format", "influx"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Influx << -1ll << none;
    QTest::newRow("every frame") << QStringList{"--every-frame", "--port", "./meter"}
                                 << Task::Record << "./meter" << 120 << true << ""
                                 << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("output - is standard output")
        << QStringList{"--output", "-"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("the last of a repeated option wins")
        << QStringList{"--rate", "5", "--rate", "120", "--format", "csv", "--format", "tsv"}
        << Task::Record << "" << 120 << false << "" << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("longest duration, 366 days")
        << QStringList{"--duration", "31622400"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << 31622400000ll << none;
    QTest::newRow("a millisecond of duration is rounded, at least 1")
        << QStringList{"--duration", "0.0001"} << Task::Record << "" << 120 << false << ""
        << RecordFormat::Tsv << 1ll << none;
    QTest::newRow("list ports") << QStringList{"--list-ports"} << Task::ListPorts << "" << 120
                                << false << "" << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("find on every port") << QStringList{"--find"} << Task::Find << "" << 120 << false
                                        << "" << RecordFormat::Tsv << -1ll << none;
    QTest::newRow("find on the ports named")
        << QStringList{"--find", "/dev/ttyUSB0", "ttyUSB1", "./meter"} << Task::Find << "" << 120
        << false << "" << RecordFormat::Tsv << -1ll
        << QStringList{"/dev/ttyUSB0", "ttyUSB1", "./meter"};
    QTest::newRow("find on a file named -")
        << QStringList{"--find", "./-"} << Task::Find << "" << 120 << false << ""
        << RecordFormat::Tsv << -1ll << QStringList{"./-"};
}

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
    QCOMPARE(o.duration.has_value(), durationMs >= 0);
    if (o.duration)
        QCOMPARE(qint64(o.duration->count()), durationMs);
    QCOMPARE(o.findPaths, findPaths);
}

void TestRecordOptions::mistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty output") << QStringList{"--output", ""}
                                  << "option '--output' needs a file name (or -)";
    QTest::newRow("empty path to find")
        << QStringList{"--find", ""} << "option '--find' needs port paths, not an empty text";
    const QString dashIsNoPort =
        "option '--find' needs port paths: '-' is no port (write ./- for a file named -)";
    QTest::newRow("standard input to find") << QStringList{"--find", "-"} << dashIsNoPort;
    QTest::newRow("standard input among ports to find")
        << QStringList{"--find", "/dev/ttyUSB0", "-"} << dashIsNoPort;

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
    for (const char* seconds : {"0", "-1", "nan", "inf", "31622400.5", "10s", ""}) {
        QTest::addRow("duration '%s'", seconds)
            << QStringList{"--duration", QString::fromLatin1(seconds)}
            << QStringLiteral("option '--duration' needs a number of seconds greater than 0 and "
                              "at most 31622400, not '%1'")
                   .arg(QString::fromLatin1(seconds));
    }

    const QString recordingOptions = QStringLiteral(
        "takes no recording option (--port, --rate, --every-frame, --output, --format, "
        "--duration, --mqtt and its options)");
    QTest::newRow("rate with every frame")
        << QStringList{"--rate", "60", "--every-frame"}
        << "options '--rate' and '--every-frame' exclude each other: every frame is recorded at "
           "the meter's own pace";
    QTest::newRow("list ports and find")
        << QStringList{"--list-ports", "--find"}
        << "options '--list-ports' and '--find' exclude each other";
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
    QTest::newRow("list ports with an option that needs --mqtt")
        << QStringList{"--no-discovery", "--list-ports"}
        << "option '--list-ports' " + recordingOptions;
    QTest::newRow("a mistake before help") << QStringList{"--rate", "0", "--help"}
                                           << "option '--rate' needs a whole number of samples a "
                                              "minute from 1 to 120, not '0'";
}

void TestRecordOptions::mistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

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
    for (const char* option : {"--port NAME_OR_PATH", "--rate N", "--every-frame", "--output FILE",
                               "--format tsv|csv|jsonl|influx", "--duration SECONDS",
                               "--list-ports", "--find [PATH...]"}) {
        // A long option has its help on the next line.
        const QString shown = QStringLiteral("\n  %1").arg(QLatin1String(option));
        QVERIFY2(parsed.message.contains(shown + u' ') || parsed.message.contains(shown + u'\n'),
                 option);
    }
    QVERIFY(parsed.message.contains(QStringLiteral("Exit status: 0")));
}

// Linux file names are bytes: --port and --output reach open() as argv gave them.
void TestRecordOptions::namesKeepTheirBytes_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("values after their options")
        << QList<QByteArray>{"--port", "/tmp/meter\xff", "--output", "out\xfe.tsv"}
        << QByteArray("/tmp/meter\xff") << QByteArray("out\xfe.tsv");
    QTest::newRow("values joined by =, an = in the value")
        << QList<QByteArray>{"--port=ttyUSB\xc3", "--output=a=b\xff.csv"}
        << QByteArray("ttyUSB\xc3") << QByteArray("a=b\xff.csv");
    QTest::newRow("UTF-8 as it is") << QList<QByteArray>{"--output", "Z\xc3\xa4hler.tsv"}
                                    << QByteArray() << QByteArray("Z\xc3\xa4hler.tsv");
    QTest::newRow("- is standard output")
        << QList<QByteArray>{"--output", "-"} << QByteArray() << QByteArray();
}

void TestRecordOptions::namesKeepTheirBytes()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, output);
    const RecordCommandLine parsed = parseRecordCommandLine(arguments);
    QCOMPARE(parsed.outcome, RecordCommandLine::Outcome::Run);
    QCOMPARE(parsed.options.portBytes, port);
    QCOMPARE(parsed.options.outputBytes, output);
}

void TestRecordOptions::namesShownWithInvalidBytesEscaped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("/dev/Z\xc3\xa4hler \xf0\x9f\x94\x8c")
                           << QStringLiteral("/dev/Z\u00e4hler \U0001F50C");
    QTest::newRow("a byte that starts nothing")
        << QByteArray("out\xff.tsv") << QStringLiteral("out\\xFF.tsv");
    QTest::newRow("a sequence cut short") << QByteArray("a\xc3") << QStringLiteral("a\\xC3");
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF");
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    QTest::newRow("a backslash and x, as typed")
        << QByteArray("a\\xff") << QStringLiteral("a\\\\xff");
}

void TestRecordOptions::namesShownWithInvalidBytesEscaped()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(displayPath(name), shown);
}

QTEST_GUILESS_MAIN(TestRecordOptions)
#include "tst_record_options.moc"
