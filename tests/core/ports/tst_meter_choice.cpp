// What PORT SET offers as meters, and the port pane's text for each choice.

#include "core/ports/meter_choice.h"
#include "core/ports/port_choice.h"

#include <QtTest>

#include <set>
#include <utility>

Q_DECLARE_METATYPE(MeterChoice)

class TestMeterChoice : public QObject {
    Q_OBJECT

private slots:
    void everyFamilyAtEachSpeedThenAuto();
    void portPaneSaysTheLine_data();
    void portPaneSaysTheLine();
    void flashPortNamesOnlyAFamilyOtherThanTheDefault_data();
    void flashPortNamesOnlyAFamilyOtherThanTheDefault();
};

void TestMeterChoice::everyFamilyAtEachSpeedThenAuto()
{
    const std::vector<MeterChoice> choices = meterChoices();
    QVERIFY(choices.size() >= std::size_t(ProtocolCount) + 1);
    // The default first, at its own line: the window is as it was until one is picked.
    QCOMPARE(choices.front(), MeterChoice{});
    QVERIFY(choices.back().automatic);

    std::set<std::pair<int, int>> offered;
    for (std::size_t i = 0; i + 1 < choices.size(); ++i) {
        QVERIFY(!choices[i].automatic);
        const int baud = meterChoiceLine(choices[i]).baud;
        QVERIFY2(offered.insert({int(choices[i].protocol), baud}).second, "offered twice");
    }
    for (const ProtocolFamily* family : protocolFamilies()) {
        for (const std::int32_t baud : family->bauds)
            QVERIFY2(offered.count({int(family->id), baud}) == 1, family->name.data());
    }
}

void TestMeterChoice::portPaneSaysTheLine_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<MeterChoice>("choice");
    QTest::addColumn<QString>("text");
    QTest::newRow("the default family, as the window always said")
        << "ttyUSB0" << MeterChoice{} << "ttyUSB0,2400,N,8,1";
    QTest::newRow("a 7O1 family at its own speed")
        << "ttyUSB0" << MeterChoice{false, Protocol::Ascii11, 0} << "ttyUSB0,2400,O,7,1";
    QTest::newRow("a family at its other speed")
        << "ttyUSB1" << MeterChoice{false, Protocol::Es519xx, 2400} << "ttyUSB1,2400,O,7,1";
    QTest::newRow("Auto before Start found the line")
        << "ttyUSB0" << MeterChoice{true, DefaultProtocol, 0} << "ttyUSB0,auto";
    QTest::newRow("no port, whatever the meter")
        << "" << MeterChoice{true, DefaultProtocol, 0} << "NO PORT";
}

void TestMeterChoice::portPaneSaysTheLine()
{
    QFETCH(QString, portName);
    QFETCH(MeterChoice, choice);
    QFETCH(QString, text);
    QCOMPARE(portPaneText(portName, choice), text);
}

void TestMeterChoice::flashPortNamesOnlyAFamilyOtherThanTheDefault_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("text");
    QTest::newRow("the default family: the reading alone")
        << int(Protocol::Fs9721) << 2400 << "1.500 V";
    QTest::newRow("another family: its name and the line it was heard on")
        << int(Protocol::Es519xx) << 19200 << "es519xx, 19200 7O1: 1.500 V";
}

void TestMeterChoice::flashPortNamesOnlyAFamilyOtherThanTheDefault()
{
    QFETCH(int, protocol);
    QFETCH(int, baud);
    QFETCH(QString, text);
    ProbeResult heard;
    heard.outcome = ProbeResult::Outcome::MeterFound;
    heard.reading = MeterReading{1.5, 3, Mode::DcVolt};
    heard.protocol = Protocol(protocol);
    heard.line = protocolFamily(heard.protocol).line;
    heard.line.baud = baud;
    QCOMPARE(heardMeterText(heard), text);
}

QTEST_GUILESS_MAIN(TestMeterChoice)
#include "tst_meter_choice.moc"
