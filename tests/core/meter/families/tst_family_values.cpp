// Every family reads a display's digits as the value its text says, exactly: one
// scaling for all (0.07, not 0.06999999999999999), through each family's own
// frames from the simulated meter's encoders.

#include "core/meter/frame_decoder.h"
#include "core/meter/protocol_family.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

class TestFamilyValues : public QObject {
    Q_OBJECT

private slots:
    void exactValues_data();
    void exactValues();
};

void TestFamilyValues::exactValues_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("text"); // as the display shows it
    QTest::addColumn<int>("decimals");
    // Values that ten-by-ten division gets one ulp off.
    const struct {
        const char* text;
        int decimals;
    } shown[] = {{"0.07", 2}, {"0.81", 2}, {"1.234", 3}, {"-0.07", 2}};
    for (int p = 0; p < ProtocolCount; ++p) {
        for (const auto& s : shown)
            QTest::addRow("%s %s", qPrintable(protocolName(Protocol(p))), s.text)
                << p << QByteArray(s.text) << s.decimals;
    }
}

void TestFamilyValues::exactValues()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, text);
    QFETCH(int, decimals);
    SimulatedShow show;
    show.value = text.toDouble();
    show.decimals = decimals;
    show.mode = Mode::DcVolt;
    const std::vector<std::uint8_t> frame = encodeFamilyFrame(Protocol(protocol), show);
    QVERIFY(!frame.empty());
    const std::optional<MeterReading> reading = protocolFamily(Protocol(protocol)).read(frame);
    QVERIFY(reading);
    // Exactly, not within QCOMPARE's fuzz: the list and the files write this double.
    QVERIFY2(reading->value == text.toDouble(),
             qPrintable(QString::number(reading->value, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestFamilyValues)
#include "tst_family_values.moc"
