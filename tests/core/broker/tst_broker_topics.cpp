// What a meter publishes: its id made safe for a topic, client ids, the status
// payloads, the reading payload, one Home Assistant sensor per quantity, and the queue that holds
// readings while the broker is away.

#include "core/broker/bounded_queue.h"
#include "core/broker/broker_topics.h"
#include "core/meter/frame_decoder.h"
#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"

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
    void discoveryForEveryQuantity_data();
    void discoveryForEveryQuantity();
    void discoveryUnitsAndClasses_data();
    void discoveryUnitsAndClasses();
    void autorangeKeepsOneSensor();
    void readingPayloads_data();
    void readingPayloads();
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

void TestBrokerTopics::discoveryForEveryQuantity_data()
{
    QTest::addColumn<int>("quantity");
    for (int q = 0; q < QuantityCount; ++q)
        QTest::addRow("%s", qPrintable(quantityFacts(Quantity(q)).id)) << q;
}

// Every config is JSON with what Home Assistant needs, and only its own quantity's
// readings reach the sensor, in the base unit.
void TestBrokerTopics::discoveryForEveryQuantity()
{
    QFETCH(int, quantity);
    const QuantityFacts& facts = quantityFacts(Quantity(quantity));
    const QString meter = QStringLiteral("bench_2");
    const QString topic = discoveryTopic(meter, Quantity(quantity));
    static const QRegularExpression shape(
        QStringLiteral("^homeassistant/sensor/bench_2_[a-z0-9_]+/config$"));
    QVERIFY2(shape.match(topic).hasMatch(), qPrintable(topic));

    QJsonParseError error;
    const QJsonObject c =
        QJsonDocument::fromJson(discoveryConfig(QStringLiteral("lab"), meter, Quantity(quantity)),
                                &error)
            .object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(c.value("state_topic").toString(), QStringLiteral("lab/bench_2/reading"));
    QCOMPARE(c.value("availability_topic").toString(), QStringLiteral("lab/bench_2/status"));
    QCOMPARE(c.value("payload_available").toString(), QStringLiteral("online"));
    QCOMPARE(c.value("payload_not_available").toString(), QStringLiteral("offline"));
    QCOMPARE(c.value("state_class").toString(), QStringLiteral("measurement"));
    QCOMPARE(c.value("name").toString(), facts.name);
    const QString uniqueId = c.value("unique_id").toString();
    QCOMPARE(uniqueId, QStringLiteral("orvex_bench_2_") + facts.id);
    QCOMPARE(topic, QStringLiteral("homeassistant/sensor/%1/config").arg(uniqueId.mid(6)));
    const QString tmpl = c.value("value_template").toString();
    QVERIFY2(tmpl.contains(QStringLiteral("value_json.quantity == '%1'").arg(facts.id)),
             qPrintable(tmpl));
    QVERIFY2(tmpl.contains(QStringLiteral("value_json.base_number")), qPrintable(tmpl));
    QVERIFY(tmpl.contains(QStringLiteral("this.state")));
    const QJsonObject device = c.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray().first().toString(),
             QStringLiteral("orvex_bench_2"));
}

void TestBrokerTopics::discoveryUnitsAndClasses_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("deviceClass"); // empty: none
    QTest::newRow("DC voltage") << int(Quantity::DcVoltage) << "V"
                                << "voltage";
    QTest::newRow("AC voltage") << int(Quantity::AcVoltage) << "V"
                                << "voltage";
    QTest::newRow("DC current, microamps included") << int(Quantity::DcCurrent) << "A"
                                                    << "current";
    QTest::newRow("resistance in ohms, no class") << int(Quantity::Resistance) << "\u03A9"
                                                  << "";
    QTest::newRow("frequency") << int(Quantity::Frequency) << "Hz"
                               << "frequency";
    QTest::newRow("capacitance in farads") << int(Quantity::Capacitance) << "F"
                                           << "";
    QTest::newRow("Celsius in the degree sign HA uses")
        << int(Quantity::TemperatureCelsius) << "\u00B0C"
        << "temperature";
    QTest::newRow("duty in percent") << int(Quantity::Duty) << "%"
                                     << "";
    QTest::newRow("the diode's drop in volts") << int(Quantity::Diode) << "V"
                                               << "voltage";
}

void TestBrokerTopics::discoveryUnitsAndClasses()
{
    QFETCH(int, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, deviceClass);
    const QJsonObject c =
        QJsonDocument::fromJson(
            discoveryConfig(QStringLiteral("orvex"), QStringLiteral("m"), Quantity(quantity)))
            .object();
    QCOMPARE(c.value("unit_of_measurement").toString(), unit);
    QCOMPARE(c.contains("device_class"), !deviceClass.isEmpty());
    QCOMPARE(c.value("device_class").toString(), deviceClass);
}

// The functions of one quantity share its sensor: a resistance that crosses 1 kΩ
// stays on one entity, and functions of other quantities have their own.
void TestBrokerTopics::autorangeKeepsOneSensor()
{
    const QString meter = QStringLiteral("0");
    const auto topicOf = [&](ModeIndex mode) {
        return discoveryTopic(meter, functionFacts(mode).quantity);
    };
    QCOMPARE(topicOf(Mode::DcVolt), QStringLiteral("homeassistant/sensor/0_dc_voltage/config"));
    QCOMPARE(topicOf(Mode::DcMillivolt), topicOf(Mode::DcVolt));
    QCOMPARE(topicOf(Mode::Kiloohm), topicOf(Mode::Ohm));
    QCOMPARE(topicOf(Mode::Megohm), topicOf(Mode::Ohm));
    QVERIFY(topicOf(Mode::AcVolt) != topicOf(Mode::DcVolt));
    QVERIFY(topicOf(Mode::SecondOhm) != topicOf(Mode::Ohm));
    QVERIFY(topicOf(Mode::Fahrenheit) != topicOf(Mode::Celsius));
}

void TestBrokerTopics::readingPayloads_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("base"); // the base number's text; "null" for none
    QTest::addColumn<QString>("baseUnit");
    QTest::newRow("volts") << 1.5 << 3 << int(Mode::DcVolt) << "dc_voltage"
                           << "1.500"
                           << "V";
    QTest::newRow("millivolts, exact") << 12.34 << 2 << int(Mode::DcMillivolt) << "dc_voltage"
                                       << "0.01234"
                                       << "V";
    QTest::newRow("kiloohms") << 1.234 << 3 << int(Mode::Kiloohm) << "resistance"
                              << "1234"
                              << "\u03A9";
    QTest::newRow("megohms past the decimals") << 1.2345 << 4 << int(Mode::Megohm) << "resistance"
                                               << "1234500"
                                               << "\u03A9";
    QTest::newRow("nanofarads") << 470.0 << 1 << int(Mode::Nanofarad) << "capacitance"
                                << "0.0000004700"
                                << "F";
    QTest::newRow("microamps, negative") << -47.1 << 1 << int(Mode::DcMicroampere) << "dc_current"
                                         << "-0.0000471"
                                         << "A";
    QTest::newRow("overload") << OverloadValue << 2 << int(Mode::DcMillivolt) << "dc_voltage"
                              << "null"
                              << "V";
    QTest::newRow("Celsius as it is") << 21.5 << 1 << int(Mode::Celsius) << "temperature_c"
                                      << "21.5"
                                      << "\u2103";
}

// The reading topic carries the jsonl line's fields as they are, for the scripts
// that read them, and the value in the quantity's base unit after them.
void TestBrokerTopics::readingPayloads()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);
    QFETCH(QString, quantity);
    QFETCH(QString, base);
    QFETCH(QString, baseUnit);
    const MeterReading reading{value, std::uint8_t(decimals), ModeIndex(mode)};
    LocalTime time;
    time.year = 2024;
    time.month = 3;
    time.day = 5;
    const QByteArray payload = readingPayload(time, 7, reading);
    QString line = recordLine(RecordFormat::Jsonl, time, 7, reading);
    line.chop(2);
    QVERIFY2(payload.startsWith(line.toUtf8() + ','), payload.constData());
    QVERIFY2(payload.endsWith(QStringLiteral("\"quantity\":\"%1\",\"base_number\":%2,"
                                             "\"base_unit\":\"%3\"}")
                                  .arg(quantity, base, baseUnit)
                                  .toUtf8()),
             payload.constData());
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(payload, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("function").toString(), modeLabel(ModeIndex(mode)));
    if (base != QLatin1String("null"))
        QCOMPARE(o.value("base_number").toDouble(), base.toDouble());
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
