// The polled 14-character ASCII family: its line and request, answers written
// from the layout, and the simulated meter's answers read back.

#include "core/meter/families/families.h"
#include "family_test_util.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

#include <string>

namespace {

// Function letters, the 7-place value and the 4-place unit, then CR.
QByteArray answer(const char* function, const char* value, const char* unit)
{
    return QByteArray(function) + value + unit + '\r';
}

Bytes bytesOf(const QByteArray& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

Q_DECLARE_METATYPE(SimulatedShow)

class TestAscii14PolledFamily : public QObject {
    Q_OBJECT

private slots:
    void lineAndRequest();
    void readsAnswer_data();
    void readsAnswer();
    void rejectsAnswer_data();
    void rejectsAnswer();
    void display_data();
    void display();
    void findsAnswersInAStream();
    void encoderRoundTrip_data();
    void encoderRoundTrip();
    void encoderRefusesFunctionsItHasNot();

private:
    const ProtocolFamily& family = ascii14PolledFamily();
};

void TestAscii14PolledFamily::lineAndRequest()
{
    QCOMPARE(lineShapeText(family.line), QStringLiteral("1200 7N2"));
    QVERIFY(family.line.dtr);
    QVERIFY(!family.line.rts);
    QCOMPARE(family.bauds.front(), family.line.baud);
    for (std::int32_t baud : {600, 1200, 2400, 4800, 9600})
        QVERIFY(std::find(family.bauds.begin(), family.bauds.end(), baud) != family.bauds.end());
    QVERIFY(family.hostSends);
    QCOMPARE(family.request.size(), std::size_t(1));
    QCOMPARE(family.request[0], std::uint8_t('D'));
    QCOMPARE(family.pollEvery, std::chrono::milliseconds(1000));
    QVERIFY(family.slowestPeriod > family.pollEvery);
    QCOMPARE(int(family.frameSize), 14);
}

void TestAscii14PolledFamily::readsAnswer_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");

    auto row = [](const char* tag, const QByteArray& text, double value, int decimals,
                  ModeIndex mode) { QTest::newRow(tag) << text << value << decimals << int(mode); };
    row("DC V", answer("DC", " -1.234", "   V"), -1.234, 3, Mode::DcVolt);
    row("DC mV", answer("DC", "  123.4", "mV  "), 123.4, 1, Mode::DcMillivolt);
    row("DC A", answer("DC", "  1.234", "   A"), 1.234, 3, Mode::DcAmpere);
    row("DC mA", answer("DC", "  12.34", "mA  "), 12.34, 2, Mode::DcMilliampere);
    row("DC uA", answer("DC", "  123.4", "uA  "), 123.4, 1, Mode::DcMicroampere);
    row("AC V", answer("AC", "  230.1", "   V"), 230.1, 1, Mode::AcVolt);
    row("AC mV", answer("AC", "  81.44", "mV  "), 81.44, 2, Mode::AcMillivolt);
    row("AC A", answer("AC", "  0.512", "   A"), 0.512, 3, Mode::AcAmpere);
    row("AC mA", answer("AC", "  400.0", "mA  "), 400.0, 1, Mode::AcMilliampere);
    row("AC uA", answer("AC", "  0.050", "uA  "), 0.05, 3, Mode::AcMicroampere);
    row("ohm", answer("OH", "  100.4", " Ohm"), 100.4, 1, Mode::Ohm);
    row("kilohm", answer("OH", "  4.700", "kOhm"), 4.7, 3, Mode::Kiloohm);
    row("megohm", answer("OH", "  6.790", "MOhm"), 6.79, 3, Mode::Megohm);
    row("diode", answer("DI", "  0.629", "   V"), 0.629, 3, Mode::Diode);
    row("hertz", answer("FR", "  99.99", "  Hz"), 99.99, 2, Mode::Hertz);
    row("kilohertz", answer("FR", "  1.000", " kHz"), 1.0, 3, Mode::Kilohertz);
    row("megahertz", answer("FR", "  10.00", " MHz"), 10.0, 2, Mode::Megahertz);
    row("nanofarad", answer("CA", "  47.00", "  nF"), 47.0, 2, Mode::Nanofarad);
    row("microfarad", answer("CA", "  2.200", "  uF"), 2.2, 3, Mode::Microfarad);
    row("millifarad", answer("CA", "  1.000", "  mF"), 1.0, 3, Mode::Millifarad);
    row("celsius", answer("TE", "   25.0", "   C"), 25.0, 1, Mode::Celsius);
    row("fahrenheit", answer("TE", "     77", "   F"), 77.0, 0, Mode::Fahrenheit);
    row("five digits", answer("DC", " 1.2345", "   V"), 1.2345, 4, Mode::DcVolt);
    row("plus sign", answer("DC", " +1.234", "   V"), 1.234, 3, Mode::DcVolt);
    row("unit to the left", answer("DC", "-0.0012", "V   "), -0.0012, 4, Mode::DcVolt);
    row("overload", answer("OH", "   O.L ", "MOhm"), OverloadValue, 1, Mode::Megohm);
    row("overload written with a zero", answer("OH", "  0.L  ", "kOhm"), OverloadValue, 1,
        Mode::Kiloohm);
    row("negative overload", answer("DC", "  -O.L ", "   V"), NegativeOverloadValue, 1,
        Mode::DcVolt);
}

void TestAscii14PolledFamily::readsAnswer()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);

    QCOMPARE(text.size(), 14);
    const Bytes frame = bytesOf(text);
    const ScanResult scanned = family.scan(frame);
    QCOMPARE(int(scanned.scan), int(FrameScan::Frame));
    QCOMPARE(int(scanned.size), 14);
    const std::optional<MeterReading> reading = family.read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), mode);
}

void TestAscii14PolledFamily::rejectsAnswer_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("scan");

    const auto frame = int(FrameScan::Frame);
    const auto no = int(FrameScan::NoFrameHere);
    QTest::newRow("letter in the value") << answer("DC", "  1.2x4", "   V") << frame;
    QTest::newRow("two points") << answer("DC", "  1.2.3", "   V") << frame;
    QTest::newRow("six digits") << answer("DC", " 123456", "   V") << frame;
    QTest::newRow("no value") << answer("DC", "       ", "   V") << frame;
    QTest::newRow("unknown function letters") << answer("XY", "  1.234", "   V") << frame;
    QTest::newRow("a unit the function has not") << answer("DC", "  1.234", "  Hz") << frame;
    QTest::newRow("no CR at the end") << QByteArray("DC  1.234   V ") << no;
    QTest::newRow("CR too early") << QByteArray("DC  1.234\rV   ") << no;
    QTest::newRow("control character") << QByteArray("DC \x01"
                                                     "1.234   V\r")
                                       << no;
    QTest::newRow("parity bit set") << QByteArray("DC  1.234   \xD6\r") << no;
    QTest::newRow("cut short") << QByteArray("DC  1.2") << int(FrameScan::NeedMore);
}

void TestAscii14PolledFamily::rejectsAnswer()
{
    QFETCH(QByteArray, text);
    QFETCH(int, scan);

    const Bytes frame = bytesOf(text);
    QCOMPARE(int(family.scan(frame).scan), scan);
    QVERIFY(!family.read(frame));
}

void TestAscii14PolledFamily::display_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("digitCount");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("minus");
    QTest::addColumn<QList<int>>("marks");

    using A = Annunciator;
    QTest::newRow("negative DC V")
        << answer("DC", " -1.234", "   V") << 4 << QStringLiteral("1234 ") << 1 << true
        << QList<int>{int(A::DC), int(A::Volt)};
    QTest::newRow("short value right-aligned")
        << answer("AC", "   81.4", "mV  ") << 4 << QStringLiteral(" 814 ") << 3 << false
        << QList<int>{int(A::AC), int(A::Milli), int(A::Volt)};
    QTest::newRow("five digits") << answer("OH", " 1.2345", "kOhm") << 5 << QStringLiteral("12345")
                                 << 1 << false << QList<int>{int(A::Kilo), int(A::Ohm)};
    QTest::newRow("overload") << answer("OH", "   O.L ", "MOhm") << 4 << QStringLiteral("  0L ")
                              << 3 << false << QList<int>{int(A::Mega), int(A::Ohm)};
    QTest::newRow("diode") << answer("DI", "  0.629", "   V") << 4 << QStringLiteral("0629 ") << 1
                           << false << QList<int>{int(A::Diode), int(A::Volt)};
    QTest::newRow("temperature") << answer("TE", "   25.0", "   C") << 4 << QStringLiteral(" 250 ")
                                 << 3 << false << QList<int>{int(A::Celsius)};
}

void TestAscii14PolledFamily::display()
{
    QFETCH(QByteArray, text);
    QFETCH(int, digitCount);
    QFETCH(QString, digits);
    QFETCH(int, point);
    QFETCH(bool, minus);
    QFETCH(QList<int>, marks);

    const LcdDisplay lcd = family.display(bytesOf(text));
    QCOMPARE(int(lcd.digitCount), digitCount);
    QCOMPARE(QString::fromLatin1(lcd.digits.data(), 5), digits);
    QCOMPARE(int(lcd.decimalPoint), point);
    QCOMPARE(lcd.minus, minus);
    std::uint32_t expected = 0;
    for (int m : marks)
        expected |= 1u << unsigned(m);
    QCOMPARE(lcd.annunciators, expected);
}

void TestAscii14PolledFamily::findsAnswersInAStream()
{
    // A line that echoes the request, then noise, then answers back to back,
    // and one cut short at the end.
    const QByteArray stream = QByteArray("D") + '\0' + "\xFF" + "C  1.2" +
                              answer("DC", "  1.234", "   V") + answer("OH", "   O.L ", "MOhm") +
                              "FR  99";
    const FramedStream framed = frameStream(family, stream);
    QCOMPARE(int(framed.frames.size()), 2);
    QCOMPARE(family.read(framed.frames[0])->value, 1.234);
    QCOMPARE(family.read(framed.frames[1])->value, OverloadValue);
    QCOMPARE(int(framed.held), 6);
}

void TestAscii14PolledFamily::encoderRoundTrip_data()
{
    QTest::addColumn<SimulatedShow>("show");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    auto show = [](double value, int decimals, ModeIndex mode, bool overload = false) {
        SimulatedShow s;
        s.value = value;
        s.decimals = decimals;
        s.mode = mode;
        s.overload = overload;
        return s;
    };
    QTest::newRow("DC V") << show(-1.234, 3, Mode::DcVolt) << -1.234 << 3;
    QTest::newRow("five digits") << show(1.2345, 4, Mode::DcVolt) << 1.2345 << 4;
    QTest::newRow("AC mV") << show(81.44, 2, Mode::AcMillivolt) << 81.44 << 2;
    QTest::newRow("small value keeps its leading zero")
        << show(0.05, 3, Mode::AcMicroampere) << 0.05 << 3;
    QTest::newRow("DC mA") << show(12.5, 2, Mode::DcMilliampere) << 12.5 << 2;
    QTest::newRow("ohm") << show(100.4, 1, Mode::Ohm) << 100.4 << 1;
    QTest::newRow("megohm") << show(6.79, 2, Mode::Megohm) << 6.79 << 2;
    QTest::newRow("diode") << show(0.629, 3, Mode::Diode) << 0.629 << 3;
    QTest::newRow("kilohertz") << show(1.0, 3, Mode::Kilohertz) << 1.0 << 3;
    QTest::newRow("microfarad") << show(2.2, 3, Mode::Microfarad) << 2.2 << 3;
    QTest::newRow("celsius, no decimals") << show(25.0, 0, Mode::Celsius) << 25.0 << 0;
    QTest::newRow("fahrenheit") << show(-4.5, 1, Mode::Fahrenheit) << -4.5 << 1;
    QTest::newRow("overload") << show(0, 3, Mode::Kiloohm, true) << OverloadValue << 1;
    QTest::newRow("more digits than the display holds")
        << show(123456.0, 0, Mode::Hertz) << OverloadValue << 1;
}

void TestAscii14PolledFamily::encoderRoundTrip()
{
    QFETCH(SimulatedShow, show);
    QFETCH(double, value);
    QFETCH(int, decimals);

    const Bytes frame = encodeAscii14PolledAnswer(show);
    QCOMPARE(frame, encodeFamilyFrame(Protocol::Ascii14Polled, show));
    QCOMPARE(int(frame.size()), 14);
    QCOMPARE(int(family.scan(frame).scan), int(FrameScan::Frame));
    const std::optional<MeterReading> reading = family.read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
}

void TestAscii14PolledFamily::encoderRefusesFunctionsItHasNot()
{
    SimulatedShow show;
    for (ModeIndex mode : {Mode::None, Mode::Duty, Mode::SecondOhm, Mode::Watt, Mode::LoopPercent,
                           Mode::TransistorGain}) {
        show.mode = mode;
        QVERIFY(encodeAscii14PolledAnswer(show).empty());
    }
}

QTEST_GUILESS_MAIN(TestAscii14PolledFamily)
#include "tst_ascii14_polled_family.moc"
