// What a meter publishes: its id made safe for a topic, client ids, the status
// payloads, one Home Assistant sensor per function, and the queue that holds
// readings while the broker is away.

#include "core/broker/bounded_queue.h"
#include "core/broker/broker_topics.h"
#include "core/meter/frame_decoder.h"
#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <set>

class TestBrokerTopics : public QObject {
    Q_OBJECT

private slots:
    void topicSafeIds_data();
    void topicSafeIds();
    void meterIds_data();
    void meterIds();
    void clientIds_data();
    void clientIds();
    void clientIdsOfOneMeterOnTwoHostsDiffer();
    void statusPayloads();
    void discoveryForEveryFunction_data();
    void discoveryForEveryFunction();
    void discoveryUnitsAndClasses_data();
    void discoveryUnitsAndClasses();
    void queueDropsTheOldestAndCounts();
    void queueNumbersSurviveDrops();
};

void TestBrokerTopics::topicSafeIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("kept as it is") << "ttyUSB0"
                                   << "ttyUSB0";
    QTest::newRow("by-id name: dots become one underscore")
        << "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"
        << "usb-Prolific_Technology_Inc_USB-Serial_Controller-if00-port0";
    QTest::newRow("wildcards and slashes") << "a/b+c#d"
                                           << "a_b_c_d";
    QTest::newRow("blanks and non-ASCII collapse") << "bench  \u00B5 2"
                                                   << "bench_2";
    QTest::newRow("no underscore at the ends") << "..x.."
                                               << "x";
    QTest::newRow("nothing usable") << "///"
                                    << "meter";
    QTest::newRow("empty") << ""
                           << "meter";
}

void TestBrokerTopics::topicSafeIds()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    QCOMPARE(topicSafeId(text), id);
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QVERIFY(safe.match(topicSafeId(text)).hasMatch());
}

void TestBrokerTopics::meterIds_data()
{
    QTest::addColumn<QString>("byId");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("id");
    QTest::newRow("the stable name wins") << "/dev/serial/by-id/usb-FTDI_FT232R_A12B-if00-port0"
                                          << "/dev/ttyUSB0"
                                          << "usb-FTDI_FT232R_A12B-if00-port0";
    QTest::newRow("else the device's name") << ""
                                            << "/dev/ttyUSB1"
                                            << "ttyUSB1";
    QTest::newRow("a pseudo-terminal") << ""
                                       << "/dev/pts/7"
                                       << "7";
}

void TestBrokerTopics::meterIds()
{
    QFETCH(QString, byId);
    QFETCH(QString, device);
    QFETCH(QString, id);
    QCOMPARE(meterIdFor(byId, device), id);
}

void TestBrokerTopics::clientIds_data()
{
    QTest::addColumn<QString>("meter");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("random");
    QTest::addColumn<QString>("id");
    QTest::newRow("short: all of it") << "ttyUSB0"
                                      << "labpc"
                                      << "k3x9"
                                      << "ttyUSB0-labpc-k3x9";
    QTest::newRow("the host's first label, six at most") << "ttyUSB0"
                                                         << "bench-computer.lab.example"
                                                         << "k3x9"
                                                         << "ttyUSB0-bench-k3x9";
    QTest::newRow("no host name") << "m1"
                                  << ""
                                  << "k3x9"
                                  << "m1-k3x9";
    QTest::newRow("long meter: cut and hashed")
        << "usb-FTDI_FT232R_USB_UART_A12B-if00-port0"
        << "labpc"
        << "k3x9"
        << "usb-FTDIF" +
               QString::fromLatin1(
                   QCryptographicHash::hash("usb-FTDI_FT232R_USB_UART_A12B-if00-port0",
                                            QCryptographicHash::Sha1)
                       .toHex()
                       .left(3)) +
               "-labpc-k3x9";
    QTest::newRow("only letters, digits and dashes") << "m_1"
                                                     << "l\u00e4b_pc"
                                                     << "k3x9"
                                                     << "m1-lbpc-k3x9";
}

void TestBrokerTopics::clientIds()
{
    QFETCH(QString, meter);
    QFETCH(QString, host);
    QFETCH(QString, random);
    QFETCH(QString, id);
    const QString got = clientIdFor(meter, host, random);
    QCOMPARE(got, id);
    QVERIFY(got.size() <= 23);
}

void TestBrokerTopics::clientIdsOfOneMeterOnTwoHostsDiffer()
{
    // Two recorders of one meter id, even on hosts of one name: the random part.
    const QString a =
        clientIdFor(QStringLiteral("ttyUSB0"), QStringLiteral("pi"), randomClientTag());
    QString b;
    for (int i = 0; i < 5 && (b.isEmpty() || b == a); ++i)
        b = clientIdFor(QStringLiteral("ttyUSB0"), QStringLiteral("pi"), randomClientTag());
    QVERIFY(a != b);
    QCOMPARE(a.size(), QStringLiteral("ttyUSB0-pi-abcd").size());
    // Long ids that share their beginning stay apart.
    QVERIFY(clientIdFor(QStringLiteral("usb-FTDI_FT232R_USB_UART_A12B-if00-port0"),
                        QStringLiteral("pi"), QStringLiteral("k3x9")) !=
            clientIdFor(QStringLiteral("usb-FTDI_FT232R_USB_UART_A12C-if00-port0"),
                        QStringLiteral("pi"), QStringLiteral("k3x9")));
}

void TestBrokerTopics::statusPayloads()
{
    LocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.utcOffsetSeconds = 3600;
    const QJsonObject online =
        QJsonDocument::fromJson(statusPayload(true, QStringLiteral("m1"), QStringLiteral("labpc"),
                                              QStringLiteral("meter disconnected: \"EIO\""), t))
            .object();
    QCOMPARE(online.value("state").toString(), QStringLiteral("online"));
    QCOMPARE(online.value("meter").toString(), QStringLiteral("m1"));
    QCOMPARE(online.value("host").toString(), QStringLiteral("labpc"));
    QCOMPARE(online.value("line").toString(), QStringLiteral("meter disconnected: \"EIO\""));
    QCOMPARE(online.value("time").toString(), QStringLiteral("2026-03-05T09:00:00.000+01:00"));
    const QJsonObject quiet = QJsonDocument::fromJson(statusPayload(false, QStringLiteral("m1"),
                                                                    QStringLiteral("labpc"), {}, t))
                                  .object();
    QCOMPARE(quiet.value("state").toString(), QStringLiteral("offline"));
    QVERIFY(!quiet.contains("line"));
    const QJsonObject will =
        QJsonDocument::fromJson(offlineWill(QStringLiteral("m1"), QStringLiteral("labpc")))
            .object();
    QCOMPARE(will.value("host").toString(), QStringLiteral("labpc"));
    QCOMPARE(will.value("state").toString(), QStringLiteral("offline"));
    QCOMPARE(readingTopic(QStringLiteral("lab/a"), QStringLiteral("m1")),
             QStringLiteral("lab/a/m1/reading"));
    QCOMPARE(statusTopic(QStringLiteral("orvex"), QStringLiteral("m1")),
             QStringLiteral("orvex/m1/status"));
}

void TestBrokerTopics::discoveryForEveryFunction_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; isKnownMode(ModeIndex(mode)); ++mode)
        QTest::addRow("%s", qPrintable(modeLabel(ModeIndex(mode)))) << mode;
}

// Every config is JSON with what Home Assistant needs, and only its own function's
// readings reach the sensor.
void TestBrokerTopics::discoveryForEveryFunction()
{
    QFETCH(int, mode);
    const QString meter = QStringLiteral("bench_2");
    const QString topic = discoveryTopic(meter, ModeIndex(mode));
    static const QRegularExpression shape(
        QStringLiteral("^homeassistant/sensor/bench_2_[a-z0-9_]+/config$"));
    QVERIFY2(shape.match(topic).hasMatch(), qPrintable(topic));

    QJsonParseError error;
    const QJsonObject c =
        QJsonDocument::fromJson(discoveryConfig(QStringLiteral("lab"), meter, ModeIndex(mode)),
                                &error)
            .object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(c.value("state_topic").toString(), QStringLiteral("lab/bench_2/reading"));
    QCOMPARE(c.value("availability_topic").toString(), QStringLiteral("lab/bench_2/status"));
    QCOMPARE(c.value("payload_available").toString(), QStringLiteral("online"));
    QCOMPARE(c.value("payload_not_available").toString(), QStringLiteral("offline"));
    QCOMPARE(c.value("state_class").toString(), QStringLiteral("measurement"));
    QCOMPARE(c.value("name").toString(), modeLabel(ModeIndex(mode)));
    const QString uniqueId = c.value("unique_id").toString();
    QVERIFY(uniqueId.startsWith(QStringLiteral("orvex_bench_2_")));
    QCOMPARE(topic, QStringLiteral("homeassistant/sensor/%1/config").arg(uniqueId.mid(6)));
    const QString tmpl = c.value("value_template").toString();
    QVERIFY2(tmpl.contains(
                 QStringLiteral("value_json.function == '%1'").arg(modeLabel(ModeIndex(mode)))),
             qPrintable(tmpl));
    QVERIFY(tmpl.contains(QStringLiteral("this.state")));
    const QJsonObject device = c.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray().first().toString(),
             QStringLiteral("orvex_bench_2"));
}

void TestBrokerTopics::discoveryUnitsAndClasses_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("deviceClass"); // empty: none
    QTest::newRow("DC volts") << int(Mode::DcVolt) << "V"
                              << "voltage";
    QTest::newRow("AC millivolts") << int(Mode::AcMillivolt) << "mV"
                                   << "voltage";
    QTest::newRow("DC milliamps") << int(Mode::DcMilliampere) << "mA"
                                  << "current";
    QTest::newRow("microamps: no class takes them") << int(Mode::AcMicroampere) << "\u00B5A"
                                                    << "";
    QTest::newRow("kilohms, k in lower case") << int(Mode::Kiloohm) << "k\u03A9"
                                              << "";
    QTest::newRow("kilohertz") << int(Mode::Kilohertz) << "kHz"
                               << "frequency";
    QTest::newRow("microfarads") << int(Mode::Microfarad) << "\u00B5F"
                                 << "";
    QTest::newRow("Celsius in the degree sign HA uses") << int(Mode::Celsius) << "\u00B0C"
                                                        << "temperature";
    QTest::newRow("duty in percent") << int(Mode::Duty) << "%"
                                     << "";
}

void TestBrokerTopics::discoveryUnitsAndClasses()
{
    QFETCH(int, mode);
    QFETCH(QString, unit);
    QFETCH(QString, deviceClass);
    const QJsonObject c =
        QJsonDocument::fromJson(
            discoveryConfig(QStringLiteral("orvex"), QStringLiteral("m"), ModeIndex(mode)))
            .object();
    QCOMPARE(c.value("unit_of_measurement").toString(), unit);
    QCOMPARE(c.contains("device_class"), !deviceClass.isEmpty());
    QCOMPARE(c.value("device_class").toString(), deviceClass);
}

void TestBrokerTopics::queueDropsTheOldestAndCounts()
{
    BoundedQueue<int> queue(3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!queue.push(i));
    QVERIFY(queue.push(3)); // 0 goes
    QVERIFY(queue.push(4)); // 1 goes
    QCOMPARE(queue.size(), std::size_t(3));
    QCOMPARE(queue.dropped(), std::uint64_t(2));
    QCOMPARE(queue.at(queue.firstNumber()), 2);
    QCOMPARE(queue.at(queue.endNumber() - 1), 4);
    queue.popFront();
    QVERIFY(!queue.push(5)); // room again
    QCOMPARE(queue.dropped(), std::uint64_t(2));
}

// A consumer that remembered the number of what it sent still finds it, or
// learns that it was dropped.
void TestBrokerTopics::queueNumbersSurviveDrops()
{
    BoundedQueue<int> queue(4);
    for (int i = 0; i < 4; ++i)
        queue.push(i * 10);
    const std::uint64_t sent = queue.firstNumber() + 1; // the item 10
    QCOMPARE(queue.at(sent), 10);
    queue.push(40);
    QVERIFY(queue.holds(sent));
    QCOMPARE(queue.at(sent), 10);
    queue.push(50);
    QVERIFY(!queue.holds(sent));
    QCOMPARE(queue.firstNumber(), sent + 1);
    QCOMPARE(queue.at(queue.firstNumber()), 20);
}

QTEST_GUILESS_MAIN(TestBrokerTopics)
#include "tst_broker_topics.moc"
