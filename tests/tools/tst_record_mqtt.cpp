// orvex-record --mqtt as a user runs it, against a real mosquitto on loopback:
// the payloads are the jsonl lines with the base-unit fields added, discovery
// and status are retained, a killed recorder shows offline through its last
// will, credentials and TLS are checked, a full queue is reported, and mistakes
// end the run before the port is opened.

#include "../net/broker_rig.h"
#include "record_rig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace std::chrono_literals;
using A = Annunciator;

namespace {

// Text that does not parse gives an empty document, and a missing state gives an empty string, so
// a bad payload fails the caller's comparison instead of crashing the test.
QString stateIn(const QString& payload)
{
    return QJsonDocument::fromJson(payload.toUtf8()).object().value("state").toString();
}

// A meter showing volts, then ohms: two functions, two sensors.
void startMeter(MeterSimulator& meter)
{
    std::error_code error;
    QVERIFY(meter.open(error));
    // The first frame is read as DC volts and the second as kilohms. The discovery check in
    // payloadsAreTheJsonLines relies on this pair: it expects one dc_voltage and one resistance
    // sensor.
    meter.start(switchingSource(frameFor(1.234, 3, {A::Volt, A::DC}), 8,
                                frameFor(4.7, 3, {A::Ohm, A::Kilo})));
}

// Returns the full path, or a null string if the file cannot be opened. The local QFile is closed
// on return, so the text is on disk before a recorder is started on it. The file lasts only as
// long as the caller's QTemporaryDir.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return file.fileName();
}

} // namespace

// Runs the recorder as a child process and compares three views of one run: what it wrote locally,
// what it said on its error output, and what the broker or a subscriber received. Each test builds
// its own meter and recorder, and its own broker where it needs one, so no state passes between
// tests. The slots ending in _data feed rows to the slot of the same name, which runs once per
// row.
class TestRecordMqtt : public QObject {
    Q_OBJECT

private slots:
    void payloadsAreTheJsonLines_data();
    void payloadsAreTheJsonLines();
    void killedRecorderIsOfflineByItsWill();
    void twoRecordersOfOneMeterIdBothDeliver();
    void credentials_data();
    void credentials();
    void tls_data();
    void tls();
    void fullQueueIsReported();
    void mistakesEndBeforeThePortOpens_data();
    void mistakesEndBeforeThePortOpens();
};

void TestRecordMqtt::payloadsAreTheJsonLines_data()
{
    QTest::addColumn<bool>("decimalComma"); // the recorder runs where the locale writes 1,5
    QTest::newRow("C locale") << false;
    QTest::newRow("decimal comma locale") << true;
}

void TestRecordMqtt::payloadsAreTheJsonLines()
{
    QFETCH(bool, decimalComma);
    TestBroker broker;
    QVERIFY(broker.start());
    Subscriber sub;
    // Subscribed before the recorder starts, so that the first "online" status and the first
    // reading are not missed. The # wildcard takes in both the reading and the status topic.
    QVERIFY(sub.start(broker, QStringLiteral("orvex/bench1/#")));
    MeterSimulator meter;
    startMeter(meter);

    Recorder recorder;
    if (decimalComma) {
        const QProcessEnvironment comma = commaLocaleEnvironment();
        // The locale is checked before it is used: if it cannot be had, the row fails with the
        // reason, rather than passing without having met a decimal comma.
        const QString problem = commaLocaleProblem(comma);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        recorder.process.setProcessEnvironment(comma);
    }
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--format", "jsonl",
                    "--duration", "7", "--mqtt", broker.url(), "--meter-id", "bench1"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY(recorder.errors().contains(QStringLiteral("broker connected")));

    // The output ends in a newline, which would otherwise add an empty last entry and put the
    // count one above the payloads.
    const QStringList lines =
        QString::fromUtf8(recorder.output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 10, qPrintable(QString::number(lines.size())));
    // The recorder's exit does not mean that the subscriber has received everything yet, so the
    // test waits for at least as many payloads as lines. The exact comparison below then catches a
    // duplicate.
    QVERIFY(sub.waitFor(
        [&] { return sub.payloads(QStringLiteral("orvex/bench1/reading")).size() >= lines.size(); },
        10000));
    // Each payload is the line's object, its fields as they are and the quantity's
    // after them: a JSON object whose numbers are JSON numbers.
    const QStringList payloads = sub.payloads(QStringLiteral("orvex/bench1/reading"));
    QCOMPARE(payloads.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& payload = payloads[i];
        // Dropping the closing brace turns the line into the payload's expected beginning:
        // {"number":1.5} becomes {"number":1.5,"quantity": and the rest is free. Comparing by
        // index also requires the payloads to arrive in the order of the lines.
        QVERIFY2(payload.startsWith(lines[i].chopped(1) + QStringLiteral(",\"quantity\":")),
                 qPrintable(payload));
        QJsonParseError error;
        // The prefix alone does not prove valid JSON, since the added fields come after it. A base
        // number written as 1,5 would break the parse here, and one written in quotes would fail
        // isDouble below.
        const QJsonDocument json = QJsonDocument::fromJson(payload.toUtf8(), &error);
        QVERIFY2(json.isObject(), qPrintable(payload + QStringLiteral(": ") + error.errorString()));
        QVERIFY2(json.object().value(QStringLiteral("number")).isDouble(), qPrintable(payload));
        QVERIFY2(json.object().value(QStringLiteral("base_number")).isDouble(),
                 qPrintable(payload));
    }

    // Both quantities announced, retained; the status retained "offline" after the
    // orderly end, "online" before it.
    QStringList discovery = broker.retained(QStringLiteral("homeassistant/#"));
    // Sorted so that the checks by index do not depend on the order in which the broker hands out
    // its retained messages; dc_voltage comes before resistance.
    discovery.sort();
    QCOMPARE(discovery.size(), 2);
    QVERIFY(
        discovery[0].startsWith(QStringLiteral("homeassistant/sensor/bench1_dc_voltage/config {")));
    QVERIFY(
        discovery[1].startsWith(QStringLiteral("homeassistant/sensor/bench1_resistance/config {")));
    const QStringList status = broker.retained(QStringLiteral("orvex/bench1/status"));
    QCOMPARE(status.size(), 1);
    // Each retained entry is the topic, a space and the payload. Taking everything from the second
    // field on removes the topic and keeps any spaces inside the JSON.
    QCOMPARE(stateIn(status[0].section(' ', 1)), QStringLiteral("offline"));
    // A retained message is replaced by the next one on its topic, so the earlier "online" can
    // only be seen by the subscriber that was listening during the run.
    const QStringList seen = sub.payloads(QStringLiteral("orvex/bench1/status"));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(stateIn(seen.first()), QStringLiteral("online"));
    meter.stop();
}

void TestRecordMqtt::killedRecorderIsOfflineByItsWill()
{
    TestBroker broker;
    QVERIFY(broker.start());
    MeterSimulator meter;
    startMeter(meter);
    Recorder recorder;
    // No --duration is given, so the run does not end by itself before the kill.
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--mqtt", broker.url(),
                    "--meter-id", "bench2", "--output", "/dev/null"});
    // A will is handed to the broker as part of connecting. Killed before that, the recorder would
    // leave nothing for the broker to publish.
    QVERIFY2(recorder.waitForNote(QStringLiteral("broker connected")),
             qPrintable(recorder.errors()));
    // The connection note may come before the status has reached the broker, so the retained
    // message is polled for. The size check also guards the [0] below.
    QTRY_VERIFY_WITH_TIMEOUT(broker.retained(QStringLiteral("orvex/bench2/status")).size() == 1,
                             10000);
    QCOMPARE(stateIn(broker.retained(QStringLiteral("orvex/bench2/status"))[0].section(' ', 1)),
             QStringLiteral("online"));

    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/bench2/status")));
    // SIGKILL cannot be caught, so the recorder has no chance to publish "offline" itself. The
    // message can only come from the broker, when it finds the connection gone.
    recorder.signal(SIGKILL);
    QVERIFY(recorder.finish(5000));
    QVERIFY2(sub.waitFor(
                 [&] {
                     // The subscriber joined late and is first given the retained "online". That
                     // is why the last payload is tested and not the first.
                     const QStringList got = sub.payloads(QStringLiteral("orvex/bench2/status"));
                     return !got.isEmpty() && stateIn(got.last()) == QLatin1String("offline");
                 },
                 15000),
             qPrintable(sub.lines().join('\n')));
    // Retained too: a consumer that comes later sees it.
    QCOMPARE(stateIn(broker.retained(QStringLiteral("orvex/bench2/status"))[0].section(' ', 1)),
             QStringLiteral("offline"));
    meter.stop();
}

// Two hosts' recorders given one --meter-id: neither takes the other's
// connection (the client ids differ), and every row of both arrives.
void TestRecordMqtt::twoRecordersOfOneMeterIdBothDeliver()
{
    TestBroker broker;
    QVERIFY(broker.start());
    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/shared/reading")));
    MeterSimulator meterA;
    startMeter(meterA);
    MeterSimulator meterB;
    startMeter(meterB);
    Recorder a;
    Recorder b;
    // Both are started before either is waited for, so that their connections overlap; one after
    // the other, they could share a client id unnoticed. The pairs hold pointers, so the loop
    // works on the recorders and meters themselves.
    for (auto [recorder, meter] : {std::pair{&a, &meterA}, std::pair{&b, &meterB}})
        recorder->start({"--port", QString::fromStdString(meter->portPath()), "--format", "jsonl",
                         "--duration", "6", "--mqtt", broker.url(), "--meter-id", "shared"});
    QVERIFY2(a.finish(), qPrintable(a.errors()));
    QVERIFY2(b.finish(), qPrintable(b.errors()));
    int rows = 0;
    for (Recorder* recorder : {&a, &b}) {
        QCOMPARE(recorder->process.exitCode(), 0);
        // A recorder whose connection was taken over would have to connect again, and may still
        // deliver everything from its queue. The row count alone would not show that.
        QVERIFY2(!recorder->errors().contains(QStringLiteral("unreachable")),
                 qPrintable(recorder->errors()));
        // In jsonl each row is one line with no header, so the newlines are the rows.
        rows += QString::fromUtf8(recorder->output()).count(QLatin1Char('\n'));
    }
    QVERIFY(rows >= 20);
    QVERIFY2(
        sub.waitFor(
            [&] { return sub.payloads(QStringLiteral("orvex/shared/reading")).size() >= rows; },
            10000),
        qPrintable(QString::number(sub.payloads(QStringLiteral("orvex/shared/reading")).size())));
    // The wait above stops at "at least"; equality here shows that no row of either recorder was
    // delivered twice.
    QCOMPARE(sub.payloads(QStringLiteral("orvex/shared/reading")).size(), rows);
    // Mosquitto logs these words when a client connects under an id that is in use, so this checks
    // the client ids from the broker's side.
    QVERIFY(!broker.log().contains(QStringLiteral("already connected")));
    meterA.stop();
    meterB.stop();
}

void TestRecordMqtt::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("passwordFileText"); // empty: no file
    QTest::addColumn<QString>("environment");      // ORVEX_MQTT_PASSWORD; empty: unset
    QTest::addColumn<QString>("acl");              // the broker's; empty: all allowed
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    // The file ends in a newline and the broker's password does not, so this row passes only if
    // the line end is removed. The row where the file wins has no newline and must work as well.
    QTest::newRow("right password from a file") << "lab"
                                                << "s3cret\n"
                                                << ""
                                                << "" << 0 << "broker connected";
    QTest::newRow("right password from the environment") << "lab"
                                                         << ""
                                                         << "s3cret"
                                                         << "" << 0 << "broker connected";
    // The environment holds a wrong password here, so a connection proves that the file's was the
    // one sent.
    QTest::newRow("the file wins over the environment") << "lab"
                                                        << "s3cret"
                                                        << "wrong"
                                                        << "" << 0 << "broker connected";
    QTest::newRow("wrong password") << "lab"
                                    << "wrong\n"
                                    << ""
                                    << "" << 1 << "broker refused: ";
    QTest::newRow("no password") << "lab"
                                 << ""
                                 << ""
                                 << "" << 1 << "broker refused: ";
    QTest::newRow("anonymous") << ""
                               << ""
                               << ""
                               << "" << 1 << "broker refused: ";
    // MQTT 5's answer to each publish says the ACL's no: counted, said, exit 1.
    QTest::newRow("an ACL that forbids the reading topic")
        << "lab"
        << "s3cret\n"
        << ""
        << "user lab\ntopic write orvex/+/status\ntopic write homeassistant/#\n"
        << 1 << "broker refused readings on orvex/";
}

void TestRecordMqtt::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, passwordFileText);
    QFETCH(QString, environment);
    QFETCH(QString, acl);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    TestBroker broker;
    BrokerOptions options;
    // The broker's account is the same for all rows; the rows vary what the recorder presents, and
    // the ACL.
    options.user = QStringLiteral("lab");
    options.password = QStringLiteral("s3cret");
    options.acl = acl;
    QVERIFY(broker.start(options));
    MeterSimulator meter;
    startMeter(meter);
    QTemporaryDir dir;

    QStringList args = {"--port", QString::fromStdString(meter.portPath()), "--duration", "2",
                        "--mqtt", broker.url(QStringLiteral("mqtt"), user)};
    if (!passwordFileText.isEmpty())
        args << "--mqtt-password-file" << writeFile(dir, "password", passwordFileText.toUtf8());
    Recorder recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a password set in the tester's own shell cannot reach the rows that
    // count on having none.
    env.remove(QStringLiteral("ORVEX_MQTT_PASSWORD"));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("ORVEX_MQTT_PASSWORD"), environment);
    recorder.process.setProcessEnvironment(env);
    recorder.start(args);
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QCOMPARE(recorder.process.exitCode(), exitCode);
    QVERIFY2(recorder.errors().contains(says), qPrintable(recorder.errors()));
    // A refused connection ends the run before the port is opened; the password
    // is never shown.
    const bool refusedAtConnect = says.startsWith(QStringLiteral("broker refused: "));
    // Checked both ways. The ACL row says "broker refused readings", without the colon, so it does
    // not count as refused at connect: there the recording must have begun, although the exit code
    // is 1 as well.
    QCOMPARE(recorder.errors().contains(QStringLiteral("recording ")), !refusedAtConnect);
    QVERIFY(!recorder.errors().contains(QStringLiteral("s3cret")));
    // With no --format the output holds one line that is not a reading, hence the one taken off: 9
    // newlines are 8 rows.
    if (!acl.isEmpty()) {
        // No recorded row counted as delivered. (This broker, with its unbounded
        // queues, also drops the connection after a denied publish: a row may be
        // left queued at the end rather than refused.)
        const int rows = QString::fromUtf8(recorder.output()).count(QLatin1Char('\n')) - 1;
        QVERIFY2(recorder.errors().contains(QStringLiteral(": not authorized")),
                 qPrintable(recorder.errors()));
        // The two notes must follow each other directly. The first number is the total not
        // published, the second the part of it the broker refused.
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("(\\d+) readings not published\norvex-record: "
                                              "(\\d+) of them refused by the broker"))
                .match(recorder.errors());
        QVERIFY2(counts.hasMatch(), qPrintable(recorder.errors()));
        // With 8 rows, "8 readings not published" and "5 of them refused" passes: the total must
        // match exactly, while the refused part need only be 1 or more.
        QCOMPARE(counts.captured(1).toInt(), rows);
        QVERIFY(counts.captured(2).toInt() >= 1);
    }
    meter.stop();
}

void TestRecordMqtt::tls_data()
{
    QTest::addColumn<QString>("caFile");           // "ca.crt": the test CA; empty: none given
    QTest::addColumn<QString>("certificateNames"); // empty: localhost and 127.0.0.1
    QTest::addColumn<QString>("says");
    QTest::newRow("the test CA: connected") << "ca.crt"
                                            << ""
                                            << "broker connected";
    // The system's store does not know the test CA: refused, retried, recording
    // goes on; the certificate's complaint is said.
    QTest::newRow("the system's CA store: refused")
        << ""
        << ""
        << "broker unreachable: TLS: the broker's certificate: ";
    // This file must hold a certificate: one without any is a mistake on the command line and ends
    // the run with exit 2, and the TLS check would not be reached.
    QTest::newRow("a CA that did not sign it: refused")
        << "server.crt"
        << ""
        << "broker unreachable: TLS: the broker's certificate: ";
    // Signed by the test CA, but for another host than the one dialled.
    QTest::newRow("a certificate for another name: refused")
        << "ca.crt"
        << "DNS:elsewhere.invalid"
        << "broker unreachable: TLS: the broker's certificate: it does not name the host dialled";
}

void TestRecordMqtt::tls()
{
    QFETCH(QString, caFile);
    QFETCH(QString, certificateNames);
    QFETCH(QString, says);
    // Both conditions are needed. The row for another host name also uses ca.crt, but its
    // certificate names are not empty, so nothing may be delivered there.
    const bool delivered = caFile == QLatin1String("ca.crt") && certificateNames.isEmpty();
    TestBroker broker;
    BrokerOptions options;
    options.tls = true;
    if (!certificateNames.isEmpty())
        options.certificateNames = certificateNames;
    QVERIFY(broker.start(options));
    Subscriber sub;
    QVERIFY(sub.start(broker, QStringLiteral("orvex/tls/reading")));
    MeterSimulator meter;
    startMeter(meter);

    QStringList args = {"--port",     QString::fromStdString(meter.portPath()),
                        "--format",   "jsonl",
                        "--duration", "3",
                        "--mqtt",     broker.url(QStringLiteral("mqtts")),
                        "--meter-id", "tls"};
    // Left out when empty, which makes the recorder fall back on the system's store.
    if (!caFile.isEmpty())
        args << "--mqtt-ca" << broker.path(caFile);
    Recorder recorder;
    recorder.start(args);
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QVERIFY2(recorder.errors().contains(says), qPrintable(recorder.errors()));
    // A refused broker does not end the recording: what the recorder said comes
    // with a wrong exit status, so the cause is in the log.
    QVERIFY2(
        recorder.process.exitCode() == 0,
        qPrintable(
            QStringLiteral("exit %1: %2").arg(recorder.process.exitCode()).arg(recorder.errors())));
    const int rows = QString::fromUtf8(recorder.output()).count(QLatin1Char('\n'));
    QVERIFY(rows >= 4); // recorded either way
    if (delivered) {
        QVERIFY(sub.waitFor(
            [&] { return sub.payloads(QStringLiteral("orvex/tls/reading")).size() >= rows; },
            10000));
    } else {
        // The recorder has already ended, so it can send nothing more. Its own count below must
        // agree that no row went out.
        QVERIFY(sub.payloads(QStringLiteral("orvex/tls/reading")).isEmpty());
        // Every row is counted as not published.
        QVERIFY2(recorder.errors().contains(QStringLiteral("%1 readings not published").arg(rows)),
                 qPrintable(recorder.errors()));
    }
    meter.stop();
}

// Nobody listens on the broker's port: recording goes on, the queue of 3 fills,
// the drops are said while they happen and the total at the end.
void TestRecordMqtt::fullQueueIsReported()
{
    // The broker's port is chosen but nothing is started on it, so each attempt to connect fails.
    const int port = freeLoopbackPort();
    MeterSimulator meter;
    startMeter(meter);
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--format", "jsonl",
                    "--duration", "5", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(port),
                    "--mqtt-queue", "3"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    // An unreachable broker leaves the exit code at 0, unlike one that refuses the login or the
    // readings, which gives 1.
    QCOMPARE(recorder.process.exitCode(), 0);
    const QString errors = recorder.errors();
    QVERIFY2(errors.contains(QStringLiteral("broker unreachable: ")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("readings not published (the queue was full)")),
             qPrintable(errors));
    // More than 3 rows are needed for the queue to overflow. The final total covers the dropped
    // rows and those still queued: with 9 rows, 6 dropped and 3 waiting are reported as 9. The
    // newlines around the text keep it from matching the notes about a full queue.
    const int rows = QString::fromUtf8(recorder.output()).count(QLatin1Char('\n'));
    QVERIFY(rows >= 6);
    // The local output kept every row; none reached a broker.
    QVERIFY2(
        errors.contains(QStringLiteral("\norvex-record: %1 readings not published\n").arg(rows)),
        qPrintable(errors));
    meter.stop();
}

void TestRecordMqtt::mistakesEndBeforeThePortOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown scheme")
        << QStringList{"--mqtt", "http://127.0.0.1"} << "unknown scheme 'http'";
    QTest::newRow("malformed") << QStringList{"--mqtt", "127.0.0.1:1883"} << "is no URL";
    QTest::newRow("port out of range")
        << QStringList{"--mqtt", "mqtt://127.0.0.1:70000"} << "from 1 to 65535";
    QTest::newRow("password on the command line")
        << QStringList{"--mqtt", "mqtt://u:pw@127.0.0.1"} << "never taken from the command line";
    QTest::newRow("missing password file")
        << QStringList{"--mqtt", "mqtt://u@127.0.0.1", "--mqtt-password-file", "/nonexistent/pw"}
        << "cannot read the password file /nonexistent/pw";
    QTest::newRow("missing CA file")
        << QStringList{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", "/nonexistent/ca.crt"}
        << "cannot read the CA file /nonexistent/ca.crt";
    // A file that can be read but holds plain text, so the message must come from looking at its
    // content and not from opening it.
    QTest::newRow("a CA file that holds no certificate")
        << QStringList{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", "/etc/hostname"}
        << "holds no PEM certificate";
    QTest::newRow("an option that needs --mqtt")
        << QStringList{"--no-discovery"} << "needs --mqtt URL";
    // Refused at once: a FIFO with no writer would hang, /dev/zero never end.
    QTest::newRow("a FIFO as the password file")
        << QStringList{"--mqtt", "mqtt://u@127.0.0.1", "--mqtt-password-file", "@fifo"}
        << "it is a FIFO, not a regular file";
    QTest::newRow("a device as the password file")
        << QStringList{"--mqtt", "mqtt://u@127.0.0.1", "--mqtt-password-file", "/dev/zero"}
        << "it is a device, not a regular file";
    QTest::newRow("a FIFO as the CA file")
        << QStringList{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", "@fifo"}
        << "it is a FIFO, not a regular file";
    // Without the colon this does not parse as a URL, so the password cannot be recognised as one.
    // The error must therefore not quote the argument at all.
    QTest::newRow("a password after a missing colon is not echoed")
        << QStringList{"--mqtt", "mqtt//u:pw@127.0.0.1"} << "is no URL";
}

void TestRecordMqtt::mistakesEndBeforeThePortOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Replaces the marker wherever it occurs in an argument; rows without it are left as they are.
    arguments.replaceInStrings(QStringLiteral("@fifo"), fifo);
    MeterSimulator meter;
    // A working meter is running, so a recorder that overlooked the mistake would go on to record,
    // and the checks below would see it.
    startMeter(meter);
    Recorder recorder;
    recorder.start(QStringList{"--port", QString::fromStdString(meter.portPath())} + arguments);
    // The time limit is part of the test: a recorder blocked on opening the FIFO, or reading
    // /dev/zero without end, fails here.
    QVERIFY(recorder.finish(10000));
    // Exit 2 is for mistakes in the arguments, apart from the 1 of a broker's refusal.
    QCOMPARE(recorder.process.exitCode(), 2);
    QVERIFY2(recorder.errors().contains(says), qPrintable(recorder.errors()));
    QVERIFY(!recorder.errors().contains(QStringLiteral("recording ")));
    QVERIFY(recorder.output().isEmpty());
    // Searched for with the @ because one row rightly names the file /nonexistent/pw in its
    // message; "pw" alone would fail there.
    QVERIFY(!recorder.errors().contains(QStringLiteral("pw@")));
    meter.stop();
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRecordMqtt)
#include "tst_record_mqtt.moc"
