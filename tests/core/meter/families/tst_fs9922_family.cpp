// The 14-byte ASCII family with its mark bytes: frames written out byte by byte
// from its layout, streams that begin mid-frame, and the simulated meter's
// encoder held against the decoder.

#include "../frame_test_util.h"
#include "core/meter/families/families.h"
#include "core/meter/family_framer.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

#include <random>

namespace {

using A = Annunciator;

// This has to stay a reference: cablePowerAndName compares its address with that of the family
// found by name, and a copy would fail there.
const ProtocolFamily& family()
{
    return fs9922Family();
}

// Builds the expected mask through LcdDisplay itself, so the tables name the marks and don't
// depend on which bit stands for which.
std::uint32_t marks(std::initializer_list<A> list)
{
    LcdDisplay d;
    for (const A a : list)
        d.with(a);
    return d.annunciators;
}

// Pushes the bytes through a fresh framer in pieces of chunk bytes, or all at once for 0, and
// collects what it reports. The last piece may be shorter: 66 bytes at chunk 14 end with a push of
// 10.
std::vector<std::vector<std::uint8_t>> framesIn(const std::vector<std::uint8_t>& bytes,
                                                std::size_t chunk)
{
    FamilyFramer framer(family());
    std::vector<std::vector<std::uint8_t>> frames;
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::size_t n = std::min(step, bytes.size() - at);
        framer.push(std::span(bytes.data() + at, n), [&](std::span<const std::uint8_t> f) {
            // The view is copied because the returned frames are used after the local framer is
            // gone.
            frames.emplace_back(f.begin(), f.end());
        });
    }
    return frames;
}

} // namespace

// QtTest can only hold a column type that Qt's type system knows. These two serve the annunciators
// and show columns.
Q_DECLARE_METATYPE(std::uint32_t)
Q_DECLARE_METATYPE(SimulatedShow)

class TestFs9922Family : public QObject {
    Q_OBJECT

private slots:
    void readsFrames_data();
    void readsFrames();
    void refusesFrames_data();
    void refusesFrames();
    void showsTheDisplay_data();
    void showsTheDisplay();
    void framerFindsFramesInAStreamBegunMidFrame();
    void encoderRoundTrips_data();
    void encoderRoundTrips();
    void encoderShowsNothingForAFunctionWithoutMarks();
    void cablePowerAndName();
};

// A row is a sign, four ASCII digits, a space, a point code, four mark bytes, a bargraph byte,
// then CR and LF. The point code is 30 for no point, or 31, 32 and 34 for a point after digit 1, 2
// and 3. So 31 32 33 34 with code 31 is 1.234, three decimals, and with code 34 it would be 123.4,
// one decimal.
void TestFs9922Family::readsFrames_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");

    QTest::newRow("+1.234 V DC auto")
        << "2B 31 32 33 34 20 31 30 00 00 80 00 0D 0A" << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("-1.234 V DC") << "2D 31 32 33 34 20 31 30 00 00 80 00 0D 0A" << -1.234 << 3
                                 << Mode::DcVolt;
    // The mode is put together from separate bytes: 30 has the DC bit 10 and the auto bit 20, 40
    // is milli and 80 is volt. Without the 40 the same digits would be volts.
    QTest::newRow("-012.3 mV DC") << "2D 30 31 32 33 20 34 30 00 40 80 00 0D 0A" << -12.3 << 1
                                  << Mode::DcMillivolt;
    QTest::newRow("023.0 V AC") << "2B 30 32 33 30 20 34 28 00 00 80 00 0D 0A" << 23.0 << 1
                                << Mode::AcVolt;
    QTest::newRow("56.78 mV AC") << "2B 35 36 37 38 20 32 08 00 40 80 00 0D 0A" << 56.78 << 2
                                 << Mode::AcMillivolt;
    QTest::newRow("0.905 A DC") << "2B 30 39 30 35 20 31 10 00 00 40 00 0D 0A" << 0.905 << 3
                                << Mode::DcAmpere;
    QTest::newRow("12.34 mA DC") << "2B 31 32 33 34 20 32 10 00 40 40 00 0D 0A" << 12.34 << 2
                                 << Mode::DcMilliampere;
    QTest::newRow("456.7 uA DC") << "2B 34 35 36 37 20 34 10 00 80 40 00 0D 0A" << 456.7 << 1
                                 << Mode::DcMicroampere;
    QTest::newRow("0.012 A AC") << "2B 30 30 31 32 20 31 08 00 00 40 00 0D 0A" << 0.012 << 3
                                << Mode::AcAmpere;
    QTest::newRow("09.87 mA AC") << "2B 30 39 38 37 20 32 08 00 40 40 00 0D 0A" << 9.87 << 2
                                 << Mode::AcMilliampere;
    QTest::newRow("003.1 uA AC") << "2B 30 30 33 31 20 34 08 00 80 40 00 0D 0A" << 3.1 << 1
                                 << Mode::AcMicroampere;
    QTest::newRow("010.0 ohm") << "2B 30 31 30 30 20 34 20 00 00 20 00 0D 0A" << 10.0 << 1
                               << Mode::Ohm;
    QTest::newRow("47.00 kohm") << "2B 34 37 30 30 20 32 20 00 20 20 00 0D 0A" << 47.0 << 2
                                << Mode::Kiloohm;
    QTest::newRow("1.000 Mohm") << "2B 31 30 30 30 20 31 20 00 10 20 00 0D 0A" << 1.0 << 3
                                << Mode::Megohm;
    // The 20 of the unit byte is the plain ohm mark; the 08 in the byte before it turns the mode
    // into SecondOhm.
    QTest::newRow("continuity 001.2 ohm")
        << "2B 30 30 31 32 20 34 00 00 08 20 00 0D 0A" << 1.2 << 1 << Mode::SecondOhm;
    // The volt mark is lit as on a voltage range, but 04 in the prefix byte marks the diode, and
    // that has to win over the unit.
    QTest::newRow("diode 0.612 V")
        << "2B 30 36 31 32 20 31 00 00 04 80 00 0D 0A" << 0.612 << 3 << Mode::Diode;
    // Nano is the one prefix outside the prefix byte: it is the 02 in the second mark byte, so the
    // decoder has to look in both.
    QTest::newRow("00.47 nF") << "2B 30 30 34 37 20 32 20 02 00 04 00 0D 0A" << 0.47 << 2
                              << Mode::Nanofarad;
    QTest::newRow("10.00 uF") << "2B 31 30 30 30 20 32 20 00 80 04 00 0D 0A" << 10.0 << 2
                              << Mode::Microfarad;
    QTest::newRow("0.015 mF") << "2B 30 30 31 35 20 31 00 00 40 04 00 0D 0A" << 0.015 << 3
                              << Mode::Millifarad;
    QTest::newRow("500.0 Hz") << "2B 35 30 30 30 20 34 20 00 00 08 00 0D 0A" << 500.0 << 1
                              << Mode::Hertz;
    QTest::newRow("1.234 kHz") << "2B 31 32 33 34 20 31 20 00 20 08 00 0D 0A" << 1.234 << 3
                               << Mode::Kilohertz;
    QTest::newRow("01.00 MHz") << "2B 30 31 30 30 20 32 20 00 10 08 00 0D 0A" << 1.0 << 2
                               << Mode::Megahertz;
    QTest::newRow("050.0 % duty") << "2B 30 35 30 30 20 34 00 00 02 00 00 0D 0A" << 50.0 << 1
                                  << Mode::Duty;
    QTest::newRow("0231 degrees C")
        << "2B 30 32 33 31 20 30 00 00 00 02 00 0D 0A" << 231.0 << 0 << Mode::Celsius;
    QTest::newRow("0075 degrees F")
        << "2B 30 30 37 35 20 30 00 00 00 01 00 0D 0A" << 75.0 << 0 << Mode::Fahrenheit;
    QTest::newRow("0123 hFE") << "2B 30 31 32 33 20 30 00 00 00 10 00 0D 0A" << 123.0 << 0
                              << Mode::TransistorGain;
    // The four characters ? 0 : ? are the overload sign. Its point code 32 is ignored for the
    // reading, which reports 0 decimals.
    QTest::newRow("overload ?0:? on ohm")
        << "2B 3F 30 3A 3F 20 32 20 00 00 20 00 0D 0A" << OverloadValue << 0 << Mode::Ohm;
    // The sign byte still counts on an overload: 2D selects NegativeOverloadValue where 2B gives
    // OverloadValue.
    QTest::newRow("negative overload on V DC") << "2D 3F 30 3A 3F 20 32 10 00 00 80 00 0D 0A"
                                               << NegativeOverloadValue << 0 << Mode::DcVolt;
    // 36 is auto 20 and DC 10 plus 06 for hold and rel; 34 is max, min and battery together. None
    // of them may alter the value or the mode.
    QTest::newRow("hold, rel, max, min and battery change nothing")
        << "2B 31 32 33 34 20 31 36 34 00 80 00 0D 0A" << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("the bargraph byte changes nothing")
        << "2D 31 32 33 34 20 31 31 00 00 80 92 0D 0A" << -1.234 << 3 << Mode::DcVolt;
    // With no unit mark the frame is still read: the number comes through and the mode is None.
    // That differs from contradicting marks, which are refused.
    QTest::newRow("no unit lit") << "2B 30 30 37 35 20 30 00 00 00 00 00 0D 0A" << 75.0 << 0
                                 << Mode::None;
}

void TestFs9922Family::readsFrames()
{
    QFETCH(QString, hex);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);

    const std::vector<std::uint8_t> frame = bytesFromHex(qPrintable(hex));
    QCOMPARE(frame.size(), std::size_t(14));
    const ScanResult scan = family().scan(frame);
    QCOMPARE(scan.scan, FrameScan::Frame);
    // The size tells how many bytes the frame takes, so it has to cover the CR and LF as well.
    QCOMPARE(int(scan.size), 14);
    const std::optional<MeterReading> reading = family().read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(mode));
}

void TestFs9922Family::refusesFrames_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("framed"); // the scan takes it for a frame all the same

    // The codes in use are 30, 31, 32 and 34. 33 lies between them, so a plain range check from 30
    // to 34 would let it through.
    QTest::newRow("point code 3 is no code")
        << "2B 31 32 33 34 20 33 10 00 00 80 00 0D 0A" << false;
    // The scan accepts a ? in a digit place because the overload sign needs it. Only read sees
    // that the four characters together are neither a number nor that sign.
    QTest::newRow("a ? outside the overload sign")
        << "2B 31 32 3F 34 20 31 10 00 00 80 00 0D 0A" << true;
    QTest::newRow("a letter for a digit") << "2B 31 32 41 34 20 31 10 00 00 80 00 0D 0A" << false;
    QTest::newRow("no sign") << "30 31 32 33 34 20 31 10 00 00 80 00 0D 0A" << false;
    QTest::newRow("no space before the point code")
        << "2B 31 32 33 34 30 31 10 00 00 80 00 0D 0A" << false;
    // 90 is the DC bit 10 plus 80, a bit that stays clear in the first mark byte of the accepted
    // rows. The scan uses it to reject bytes that merely resemble a frame.
    QTest::newRow("top bits of the first mark byte set")
        << "2B 31 32 33 34 20 31 90 00 00 80 00 0D 0A" << false;
    QTest::newRow("CR and LF swapped") << "2B 31 32 33 34 20 31 10 00 00 80 00 0A 0D" << false;
    QTest::newRow("cut short before LF") << "2B 31 32 33 34 20 31 10 00 00 80 00 0D" << false;
    // Well framed, but marks no meter lights together.
    QTest::newRow("V and A both lit") << "2B 31 32 33 34 20 30 00 00 00 C0 00 0D 0A" << true;
    // 24 is ohm 20 plus farad 04 in one byte. The rows from here on keep the layout intact, so the
    // scan passes them and read has to refuse the contradiction.
    QTest::newRow("ohm and F both lit") << "2B 31 32 33 34 20 31 20 00 00 24 00 0D 0A" << true;
    QTest::newRow("AC and DC both lit") << "2B 31 32 33 34 20 31 18 00 00 80 00 0D 0A" << true;
    QTest::newRow("m and k both lit") << "2B 31 32 33 34 20 31 10 00 60 80 00 0D 0A" << true;
    // The two prefixes sit in different bytes, nano as 02 in the second mark byte and micro as 80
    // in the third, so the conflict shows only when both are looked at together.
    QTest::newRow("n and u both lit") << "2B 31 32 33 34 20 31 00 02 80 04 00 0D 0A" << true;
}

void TestFs9922Family::refusesFrames()
{
    QFETCH(QString, hex);
    QFETCH(bool, framed);
    const std::vector<std::uint8_t> frame = bytesFromHex(qPrintable(hex));
    QVERIFY(!family().read(frame));
    // Unframed rows fall in two groups by length. 14 bytes that break the layout can never become
    // a frame, while the 13-byte row may only lack its last byte, so the scan has to ask for more.
    const FrameScan expected = framed               ? FrameScan::Frame
                               : frame.size() == 14 ? FrameScan::NoFrameHere
                                                    : FrameScan::NeedMore;
    QCOMPARE(family().scan(frame).scan, expected);
}

// Here point counts the digits before the decimal point, with 0 for none, unlike the decimals of a
// reading: 1.234 has point 1 and three decimals.
void TestFs9922Family::showsTheDisplay_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("minus");
    QTest::addColumn<int>("point");
    QTest::addColumn<std::uint32_t>("annunciators");

    QTest::newRow("-1.234 V DC auto") << "2D 31 32 33 34 20 31 30 00 00 80 00 0D 0A"
                                      << "1234" << true << 1 << marks({A::Auto, A::DC, A::Volt});
    QTest::newRow("hold, rel, max, min, battery")
        << "2B 31 32 33 34 20 31 36 34 00 80 00 0D 0A"
        << "1234" << false << 1
        << marks({A::Auto, A::DC, A::Volt, A::Hold, A::Rel, A::Max, A::Min, A::Battery});
    // The characters are translated for the display: ? becomes a blank and : becomes an L, giving
    // blank, 0, L, blank. The point of code 32 is kept here, though the reading drops it.
    QTest::newRow("overload") << "2B 3F 30 3A 3F 20 32 20 00 00 20 00 0D 0A"
                              << " 0L " << false << 2 << marks({A::Auto, A::Ohm});
    QTest::newRow("point after digit 3") << "2B 30 35 30 30 20 34 00 00 02 00 00 0D 0A"
                                         << "0500" << false << 3 << marks({A::Percent});
    QTest::newRow("continuity") << "2B 30 30 31 32 20 34 00 00 08 20 00 0D 0A"
                                << "0012" << false << 3 << marks({A::Sound, A::Ohm});
    QTest::newRow("diode") << "2B 30 36 31 32 20 31 00 00 04 80 00 0D 0A"
                           << "0612" << false << 1 << marks({A::Diode, A::Volt});
    QTest::newRow("nano farads, AC")
        << "2B 30 30 34 37 20 32 28 02 00 04 00 0D 0A"
        << "0047" << false << 2 << marks({A::Auto, A::AC, A::Nano, A::Farad});
    // F0 lights four prefixes at once, a mix with m and k that read refuses. The display only
    // reports which marks are lit and doesn't judge whether they fit together.
    QTest::newRow("micro, milli, kilo, mega")
        << "2B 31 32 33 34 20 30 00 00 F0 00 00 0D 0A"
        << "1234" << false << 0 << marks({A::Micro, A::Milli, A::Kilo, A::Mega});
    // 5B is 40 + 10 + 08 + 02 + 01: ampere, hFE, hertz, Celsius and Fahrenheit, so five bits of
    // the unit byte are checked in one row.
    QTest::newRow("ampere, hFE, hertz, degrees")
        << "2B 31 32 33 34 20 30 00 00 00 5B 00 0D 0A"
        << "1234" << false << 0 << marks({A::Ampere, A::HFE, A::Hertz, A::Celsius, A::Fahrenheit});
}

void TestFs9922Family::showsTheDisplay()
{
    QFETCH(QString, hex);
    QFETCH(QString, digits);
    QFETCH(bool, minus);
    QFETCH(int, point);
    QFETCH(std::uint32_t, annunciators);

    const LcdDisplay lcd = family().display(bytesFromHex(qPrintable(hex)));
    QCOMPARE(int(lcd.digitCount), 4);
    QCOMPARE(QString::fromLatin1(lcd.digits.data(), 4), digits);
    QCOMPARE(lcd.minus, minus);
    QCOMPARE(int(lcd.decimalPoint), point);
    QCOMPARE(lcd.annunciators, annunciators);
}

void TestFs9922Family::framerFindsFramesInAStreamBegunMidFrame()
{
    const std::vector<std::uint8_t> a = bytesFromHex("2B 31 32 33 34 20 31 30 00 00 80 00 0D 0A");
    const std::vector<std::uint8_t> b = bytesFromHex("2D 30 31 32 33 20 34 30 00 40 80 00 0D 0A");
    const std::vector<std::uint8_t> c = bytesFromHex("2B 35 30 30 30 20 34 20 00 00 08 00 0D 0A");
    // The tail of a frame, two frames, noise that begins like a frame, a frame and half a frame.
    std::vector<std::uint8_t> stream(a.begin() + 3, a.end());
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    // The noise has a sign and two digits, then CR LF too early, and ends in a minus right before
    // the plus of the next frame. The framer must drop that minus and start again one byte later,
    // or the third frame is lost.
    for (const std::uint8_t noise : {0x2B, 0x31, 0x32, 0x0D, 0x0A, 0x2D})
        stream.push_back(noise);
    stream.insert(stream.end(), c.begin(), c.end());
    stream.insert(stream.end(), a.begin(), a.begin() + 7);

    // A fixed seed keeps the extra chunk size, from 1 to 20, the same on each run.
    std::mt19937 rng(9922);
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(14),
                              std::size_t(rng() % 20 + 1)}) {
        const auto frames = framesIn(stream, chunk);
        QCOMPARE(frames.size(), std::size_t(3));
        QCOMPARE(family().read(frames[0])->value, 1.234);
        QCOMPARE(family().read(frames[1])->value, -12.3);
        QCOMPARE(family().read(frames[2])->value, 500.0);
        QCOMPARE(int(family().read(frames[2])->mode), int(Mode::Hertz));
    }
}

void TestFs9922Family::encoderRoundTrips_data()
{
    QTest::addColumn<SimulatedShow>("show");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    auto row = [](const char* name, ModeIndex mode, double value, int decimals,
                  bool overload = false, bool hold = false) {
        // Auto is set to true by position here because the members are filled in order;
        // encoderRoundTrips expects the auto mark on all rows.
        const SimulatedShow show{value, decimals, mode, overload, true, hold};
        QTest::newRow(name) << show << (overload ? OverloadValue : value)
                            << (overload ? 0 : decimals);
    };
    row("V DC", Mode::DcVolt, 1.234, 3);
    row("negative V DC", Mode::DcVolt, -4.56, 2);
    row("mV DC", Mode::DcMillivolt, -399.9, 1);
    row("V AC", Mode::AcVolt, 230.4, 1);
    row("mV AC", Mode::AcMillivolt, 12.5, 2);
    row("A DC", Mode::DcAmpere, 9.99, 2);
    row("mA DC", Mode::DcMilliampere, 0.5, 3);
    row("uA DC", Mode::DcMicroampere, 321.0, 1);
    row("A AC", Mode::AcAmpere, 1.0, 3);
    row("mA AC", Mode::AcMilliampere, 20.0, 2);
    row("uA AC", Mode::AcMicroampere, 42.0, 0);
    row("ohm", Mode::Ohm, 100.4, 1);
    row("kohm", Mode::Kiloohm, 4.7, 3);
    row("Mohm", Mode::Megohm, 10.0, 2);
    row("continuity", Mode::SecondOhm, 0.3, 1);
    row("diode", Mode::Diode, 0.612, 3);
    row("nF", Mode::Nanofarad, 47.0, 1);
    row("uF", Mode::Microfarad, 2.2, 2);
    row("mF", Mode::Millifarad, 0.015, 3);
    row("Hz", Mode::Hertz, 50.0, 1);
    row("kHz", Mode::Kilohertz, 1.234, 3);
    row("MHz", Mode::Megahertz, 10.0, 2);
    row("duty", Mode::Duty, 50.0, 1);
    row("degrees C", Mode::Celsius, 23.0, 0);
    row("degrees F", Mode::Fahrenheit, 73.4, 1);
    row("hFE", Mode::TransistorGain, 250.0, 0);
    // At three decimals -0.0001 rounds to 0.000. The minus has to follow the rounded digits and
    // not the input, or the display would show -0.000.
    QTest::newRow("a negative value that rounds to zero shows no minus")
        << SimulatedShow{-0.0001, 3, Mode::DcVolt} << 0.0 << 3;
    row("overload", Mode::Ohm, 0.0, 0, true);
    row("too many digits is an overload", Mode::DcVolt, 12345.0, 0, true);
    row("hold", Mode::DcVolt, 3.3, 2, false, true);
}

void TestFs9922Family::encoderRoundTrips()
{
    QFETCH(SimulatedShow, show);
    QFETCH(double, value);
    QFETCH(int, decimals);

    const std::vector<std::uint8_t> frame = encodeFs9922Frame(show);
    QCOMPARE(frame.size(), std::size_t(14));
    QCOMPARE(family().scan(frame).scan, FrameScan::Frame);
    const std::optional<MeterReading> reading = family().read(frame);
    QVERIFY(reading);
    // Adding 0.0 turns a negative zero into a positive one and leaves other values as they are, so
    // the sign of a zero plays no part. The minus check on the display covers it.
    QCOMPARE(reading->value + 0.0, value + 0.0);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
    const LcdDisplay lcd = family().display(frame);
    QCOMPARE(lcd.has(A::Hold), show.hold);
    // The row built without the helper leaves auto at the struct's default, so this check also
    // relies on that default being on.
    QVERIFY(lcd.has(A::Auto));
    QCOMPARE(lcd.minus, value < 0);
}

void TestFs9922Family::encoderShowsNothingForAFunctionWithoutMarks()
{
    // TransistorGain is left out on purpose of the table's meaning: this family has an hFE mark,
    // and encoderRoundTrips_data sends 250 through it.
    for (const ModeIndex mode : {Mode::None, Mode::Watt, Mode::LoopPercent})
        QVERIFY(encodeFs9922Frame(SimulatedShow{1.0, 0, mode}).empty());
}

void TestFs9922Family::cablePowerAndName()
{
    const std::optional<Protocol> id = protocolByName(u"fs9922");
    QVERIFY(id);
    const ProtocolFamily& f = protocolFamily(*id);
    // Compares addresses: the name lookup must lead to the very object that the other tests use,
    // not to an equal one.
    QCOMPARE(&f, &family());
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(f.line, (LineSettings{2400, 8, Parity::None, 1, true, false}));
    QCOMPARE(int(f.frameSize), 14);
}

// No GUI application is started, so the test needs no display. The generated moc code is included
// below because it must see the class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestFs9922Family)
#include "tst_fs9922_family.moc"
