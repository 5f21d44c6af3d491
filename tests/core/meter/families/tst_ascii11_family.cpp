// The 11-character five-digit ASCII family: frames written from the layout, the
// streams two real meters sent, and the simulated meter's encoder read back.

#include "core/meter/families/families.h"
#include "family_test_util.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

class TestAscii11Family : public QObject {
    Q_OBJECT

private slots:
    void readsFrame_data();
    void readsFrame();
    void rejectsFrame_data();
    void rejectsFrame();
    void display_data();
    void display();
    void capture_data();
    void capture();
    void resyncsAfterDroppedBytes();
    void otherFamilysStreamGivesNoReading_data();
    void otherFamilysStreamGivesNoReading();
    void encoderRoundTrip_data();
    void encoderRoundTrip();
    void encoderRefusesFunctionsItHasNot();

private:
    const ProtocolFamily& family = ascii11Family();
};

void TestAscii11Family::readsFrame_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");

    // digits, range, function, AC/DC, auto/manual/sign
    QTest::newRow("AC mV") << QByteArray("123450001") << 123.45 << 2 << int(Mode::AcMillivolt);
    QTest::newRow("DC V, 4 V range") << QByteArray("123451101") << 1.2345 << 4 << int(Mode::DcVolt);
    QTest::newRow("DC V, 1000 V range")
        << QByteArray("099994101") << 999.9 << 1 << int(Mode::DcVolt);
    QTest::newRow("AC V, 40 V range") << QByteArray("230002201") << 23.0 << 3 << int(Mode::AcVolt);
    QTest::newRow("DC mV") << QByteArray("109860300") << 109.86 << 2 << int(Mode::DcMillivolt);
    QTest::newRow("ohm, lowest range") << QByteArray("123451401") << 123.45 << 2 << int(Mode::Ohm);
    QTest::newRow("ohm, 40 k range")
        << QByteArray("123453401") << 12.345 << 3 << int(Mode::Kiloohm);
    QTest::newRow("ohm, 4 M range") << QByteArray("123455401") << 1.2345 << 4 << int(Mode::Megohm);
    QTest::newRow("capacitance nF")
        << QByteArray("012341501") << 1.234 << 3 << int(Mode::Nanofarad);
    QTest::newRow("capacitance uF")
        << QByteArray("012345501") << 12.34 << 2 << int(Mode::Microfarad);
    QTest::newRow("capacitance mF")
        << QByteArray("012347501") << 1.234 << 3 << int(Mode::Millifarad);
    QTest::newRow("celsius") << QByteArray("002510600") << 25.1 << 1 << int(Mode::Celsius);
    QTest::newRow("DC uA") << QByteArray("123450701") << 123.45 << 2 << int(Mode::DcMicroampere);
    QTest::newRow("AC uA") << QByteArray("123451711") << 1234.5 << 1 << int(Mode::AcMicroampere);
    QTest::newRow("DC mA") << QByteArray("123450801") << 12.345 << 3 << int(Mode::DcMilliampere);
    QTest::newRow("AC mA") << QByteArray("123451811") << 123.45 << 2 << int(Mode::AcMilliampere);
    QTest::newRow("10 A DC") << QByteArray("012341900") << 1.234 << 3 << int(Mode::DcAmpere);
    QTest::newRow("10 A AC") << QByteArray("012341910") << 1.234 << 3 << int(Mode::AcAmpere);
    QTest::newRow("continuity") << QByteArray("001230:01") << 1.23 << 2 << int(Mode::SecondOhm);
    QTest::newRow("diode") << QByteArray("062890;01") << 0.6289 << 4 << int(Mode::Diode);
    QTest::newRow("hertz") << QByteArray("050000<01") << 50.0 << 2 << int(Mode::Hertz);
    QTest::newRow("kilohertz") << QByteArray("100002<01") << 10.0 << 3 << int(Mode::Kilohertz);
    QTest::newRow("duty") << QByteArray("050000<41") << 50.0 << 2 << int(Mode::Duty);
    QTest::newRow("fahrenheit") << QByteArray("007700=00") << 77.0 << 1 << int(Mode::Fahrenheit);
    QTest::newRow("power") << QByteArray("012342>00") << 12.34 << 2 << int(Mode::Watt);
    QTest::newRow("loop percent") << QByteArray("050000?00") << 50.0 << 2 << int(Mode::LoopPercent);
    QTest::newRow("negative DC V") << QByteArray("012341105") << -0.1234 << 4 << int(Mode::DcVolt);
    QTest::newRow("negative manual mV")
        << QByteArray("000500306") << -0.5 << 2 << int(Mode::DcMillivolt);
    QTest::newRow("four-digit mode drops a decimal")
        << QByteArray("1234:1401") << 123.4 << 1 << int(Mode::Ohm);
    QTest::newRow("overload") << QByteArray("::0<:5401") << OverloadValue << 4 << int(Mode::Megohm);
    QTest::newRow("negative overload")
        << QByteArray("::0<:4105") << NegativeOverloadValue << 1 << int(Mode::DcVolt);
    // Below the lowest range the display shows " L0 ": out of range all the same.
    QTest::newRow("underload") << QByteArray(":<0::1402") << OverloadValue << 2 << int(Mode::Ohm);
    // In the Hz/duty function the sign flag says duty: 45.60 %, not -0.4560 kHz.
    QTest::newRow("duty by the sign flag")
        << QByteArray("045601<04") << 45.6 << 2 << int(Mode::Duty);
}

void TestAscii11Family::readsFrame()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);

    // With and without the parity bits: the family reads the characters alone.
    for (const Bytes& frame :
         {textFrame(text.constData()), withOddParity(textFrame(text.constData()))}) {
        const ScanResult scanned = family.scan(frame);
        QCOMPARE(int(scanned.scan), int(FrameScan::Frame));
        QCOMPARE(int(scanned.size), 11);
        const std::optional<MeterReading> reading = family.read(frame);
        QVERIFY(reading);
        QCOMPARE(reading->value, value);
        QCOMPARE(int(reading->decimals), decimals);
        QCOMPARE(int(reading->mode), mode);
    }
}

void TestAscii11Family::rejectsFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("scan");

    QTest::newRow("letter among the digits")
        << QByteArray("12A450001\r\n") << int(FrameScan::NoFrameHere);
    QTest::newRow("ten characters") << QByteArray("12345001\r\n0") << int(FrameScan::NoFrameHere);
    QTest::newRow("no line feed") << QByteArray("123450001\r0") << int(FrameScan::NoFrameHere);
    QTest::newRow("no line end") << QByteArray("12345000100") << int(FrameScan::NoFrameHere);
    QTest::newRow("cut short") << QByteArray("1234500") << int(FrameScan::NeedMore);
    // Shaped right, but standing for no reading.
    QTest::newRow("a range the function has not")
        << QByteArray("123457101\r\n") << int(FrameScan::Frame);
    QTest::newRow("the volt function's range 0")
        << QByteArray("123450101\r\n") << int(FrameScan::Frame);
    QTest::newRow("no digit in a digit place")
        << QByteArray("12;450001\r\n") << int(FrameScan::Frame);
    QTest::newRow("blank before the fifth digit")
        << QByteArray("12:450001\r\n") << int(FrameScan::Frame);
    QTest::newRow("auto and manual both set")
        << QByteArray("123452103\r\n") << int(FrameScan::Frame);
}

void TestAscii11Family::rejectsFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, scan);

    const Bytes frame(bytes.begin(), bytes.end());
    QCOMPARE(int(family.scan(frame).scan), scan);
    QVERIFY(!family.read(frame));
}

void TestAscii11Family::display_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("minus");
    QTest::addColumn<QList<int>>("marks");

    using A = Annunciator;
    QTest::newRow("DC volt, auto") << QByteArray("012341101") << QStringLiteral("01234") << 1
                                   << false << QList<int>{int(A::Auto), int(A::DC), int(A::Volt)};
    QTest::newRow("negative AC mA, manual")
        << QByteArray("123451816") << QStringLiteral("12345") << 3 << true
        << QList<int>{int(A::AC), int(A::Milli), int(A::Ampere)};
    QTest::newRow("overload on a megohm range")
        << QByteArray("::0<:6401") << QStringLiteral("  0L ") << 2 << false
        << QList<int>{int(A::Auto), int(A::Mega), int(A::Ohm)};
    QTest::newRow("four-digit mode leaves the last place blank")
        << QByteArray("0000:1401") << QStringLiteral("0000 ") << 3 << false
        << QList<int>{int(A::Auto), int(A::Ohm)};
}

void TestAscii11Family::display()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, digits);
    QFETCH(int, point);
    QFETCH(bool, minus);
    QFETCH(QList<int>, marks);

    const LcdDisplay lcd = family.display(textFrame(text.constData()));
    QCOMPARE(int(lcd.digitCount), 5);
    QCOMPARE(QString::fromLatin1(lcd.digits.data(), 5), digits);
    QCOMPARE(int(lcd.decimalPoint), point);
    QCOMPARE(lcd.minus, minus);
    std::uint32_t expected = 0;
    for (int m : marks)
        expected |= 1u << unsigned(m);
    QCOMPARE(lcd.annunciators, expected);
}

struct Expected {
    double value;
    int decimals;
    ModeIndex mode;
};
Q_DECLARE_METATYPE(QList<Expected>)

void TestAscii11Family::capture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<Expected>>("readings");
    QTest::addColumn<int>("dropped");

    const Expected dcv0{0.0, 4, Mode::DcVolt};
    const Expected dcv1{0.0001, 4, Mode::DcVolt};
    const Expected dcv2{0.0002, 4, Mode::DcVolt};
    QTest::newRow("switched on in DC V")
        << QStringLiteral("capture-ascii11-dcv-poweron.bin")
        << QList<Expected>{dcv0, dcv0, dcv0, dcv2, dcv1, dcv1} << 0;

    const Expected uf{0.0, 3, Mode::Nanofarad};
    const Expected tempOl{OverloadValue, 1, Mode::Celsius};
    const Expected ua{0.0, 2, Mode::DcMicroampere};
    const Expected ma{0.0, 3, Mode::DcMilliampere};
    const Expected amp{0.0, 3, Mode::DcAmpere};
    const Expected watt{0.0, 1, Mode::Watt};
    // The break after the last frame arrives as one 00 byte: dropped, nothing more.
    QTest::newRow("a turn of the rotary switch")
        << QStringLiteral("capture-ascii11-function-tour.bin")
        << QList<Expected>{dcv1,
                           dcv1,
                           dcv0,
                           dcv0,
                           {109.86, 2, Mode::DcMillivolt},
                           {99.61, 2, Mode::DcMillivolt},
                           {0.0, 1, Mode::Ohm},
                           {OverloadValue, 4, Mode::Megohm},
                           {OverloadValue, 3, Mode::Megohm},
                           watt,
                           watt,
                           uf,
                           uf,
                           uf,
                           tempOl,
                           tempOl,
                           ua,
                           ua,
                           ua,
                           ma,
                           ma,
                           ma,
                           amp,
                           amp,
                           amp,
                           dcv1,
                           dcv1,
                           dcv0}
        << 1;
}

void TestAscii11Family::capture()
{
    QFETCH(QString, file);
    QFETCH(QList<Expected>, readings);
    QFETCH(int, dropped);

    const QByteArray bytes = readCapture(file);
    QVERIFY2(!bytes.isEmpty(), qPrintable(file));
    const FramedStream stream = frameStream(family, bytes);
    QCOMPARE(int(stream.dropped), dropped);
    QCOMPARE(int(stream.held), 0);
    QCOMPARE(int(stream.frames.size()), int(readings.size()));
    for (int i = 0; i < readings.size(); ++i) {
        const std::optional<MeterReading> reading = family.read(stream.frames[std::size_t(i)]);
        QVERIFY2(reading, qPrintable(QStringLiteral("frame %1").arg(i)));
        QCOMPARE(reading->value, readings[i].value);
        QCOMPARE(int(reading->decimals), readings[i].decimals);
        QCOMPARE(int(reading->mode), int(readings[i].mode));
    }
}

void TestAscii11Family::resyncsAfterDroppedBytes()
{
    const QByteArray bytes = readCapture(QStringLiteral("capture-ascii11-dcv-poweron.bin"));
    QCOMPARE(bytes.size(), 66);
    // Starting inside the first frame: its rest is dropped, the five after it are read.
    for (int skip : {1, 4, 9, 10}) {
        const FramedStream stream = frameStream(family, bytes.mid(skip));
        QCOMPARE(int(stream.frames.size()), 5);
        QCOMPARE(int(stream.dropped), 11 - skip);
        QCOMPARE(family.read(stream.frames.front())->value, 0.0);
        QCOMPARE(family.read(stream.frames[2])->value, 0.0002);
    }
}

// The ES519xx family shares this one's speed and, in its short form, its shape:
// its streams must give no reading here.
void TestAscii11Family::otherFamilysStreamGivesNoReading_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");

    QTest::newRow("11-byte packets sent twice")
        << QStringLiteral("capture-es519xx11-mohm-pairs.bin") << 6;
    // The last eleven characters of each are shaped like a frame of ours.
    QTest::newRow("14-byte frames") << QStringLiteral("capture-es519xx14-dcv-1v8.bin") << 5;
}

void TestAscii11Family::otherFamilysStreamGivesNoReading()
{
    QFETCH(QString, file);
    QFETCH(int, frames);

    const FramedStream stream = frameStream(family, readCapture(file));
    QCOMPARE(int(stream.frames.size()), frames);
    for (const Bytes& frame : stream.frames)
        QVERIFY(!family.read(frame));
}

Q_DECLARE_METATYPE(SimulatedShow)

void TestAscii11Family::encoderRoundTrip_data()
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
    QTest::newRow("DC V") << show(1.2345, 4, Mode::DcVolt) << 1.2345 << 4;
    QTest::newRow("negative DC V") << show(-12.5, 3, Mode::DcVolt) << -12.5 << 3;
    QTest::newRow("AC V, 1000 V range") << show(230.4, 1, Mode::AcVolt) << 230.4 << 1;
    QTest::newRow("DC mV") << show(-109.86, 2, Mode::DcMillivolt) << -109.86 << 2;
    QTest::newRow("AC mV") << show(81.44, 2, Mode::AcMillivolt) << 81.44 << 2;
    QTest::newRow("kilohm") << show(4.7, 3, Mode::Kiloohm) << 4.7 << 3;
    QTest::newRow("megohm") << show(3.3, 4, Mode::Megohm) << 3.3 << 4;
    QTest::newRow("microfarad") << show(22.0, 3, Mode::Microfarad) << 22.0 << 3;
    QTest::newRow("AC uA") << show(578.6, 1, Mode::AcMicroampere) << 578.6 << 1;
    QTest::newRow("DC A") << show(2.5, 3, Mode::DcAmpere) << 2.5 << 3;
    QTest::newRow("continuity") << show(0.5, 2, Mode::SecondOhm) << 0.5 << 2;
    QTest::newRow("diode") << show(0.629, 4, Mode::Diode) << 0.629 << 4;
    QTest::newRow("megahertz") << show(1.5, 4, Mode::Megahertz) << 1.5 << 4;
    QTest::newRow("duty") << show(33.3, 2, Mode::Duty) << 33.3 << 2;
    QTest::newRow("fahrenheit") << show(98.6, 1, Mode::Fahrenheit) << 98.6 << 1;
    QTest::newRow("watt") << show(150.25, 2, Mode::Watt) << 150.25 << 2;
    QTest::newRow("loop percent") << show(75.0, 2, Mode::LoopPercent) << 75.0 << 2;
    QTest::newRow("too fine for the range: the finest that fits")
        << show(123.456, 4, Mode::DcVolt) << 123.46 << 2;
    QTest::newRow("overload") << show(0, 3, Mode::Kiloohm, true) << OverloadValue << 3;
}

void TestAscii11Family::encoderRoundTrip()
{
    QFETCH(SimulatedShow, show);
    QFETCH(double, value);
    QFETCH(int, decimals);

    const Bytes frame = encodeAscii11Frame(show);
    QCOMPARE(frame, encodeFamilyFrame(Protocol::Ascii11, show));
    QCOMPARE(int(family.scan(frame).scan), int(FrameScan::Frame));
    QCOMPARE(frame, withOddParity(frame)); // every byte has odd parity already
    const std::optional<MeterReading> reading = family.read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
    QCOMPARE(family.display(frame).has(Annunciator::Auto), show.autoRange);
}

void TestAscii11Family::encoderRefusesFunctionsItHasNot()
{
    SimulatedShow show;
    show.mode = Mode::TransistorGain;
    QVERIFY(encodeAscii11Frame(show).empty());
    show.mode = Mode::None;
    QVERIFY(encodeAscii11Frame(show).empty());
}

QTEST_GUILESS_MAIN(TestAscii11Family)
#include "tst_ascii11_family.moc"
