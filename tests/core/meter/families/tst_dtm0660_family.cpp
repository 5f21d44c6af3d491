// The 15-byte segment family: frames written out bit by bit from its wiring,
// streams that begin mid-frame, and the simulated meter's encoder held against
// the decoder.

#include "../frame_test_util.h"
#include "core/meter/families/families.h"
#include "core/meter/family_framer.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

#include <random>

namespace {

using A = Annunciator;

// Every test reaches the family through this one call. cablePowerAndName() compares addresses with
// what the protocol table returns, so this must hand back a reference, not a copy.
const ProtocolFamily& family()
{
    return dtm0660Family();
}

// Turns a list of marks into the bit set a display carries, letting LcdDisplay::with() choose the
// bits. The rows then compare whole sets, so a mark lit without cause fails a test just as a
// missing one does.
std::uint32_t marks(std::initializer_list<A> list)
{
    LcdDisplay d;
    for (const A a : list)
        d.with(a);
    return d.annunciators;
}

// Every frame the framer finds in `bytes`, fed `chunk` bytes at a time (0: all at once).
std::vector<std::vector<std::uint8_t>> framesIn(const std::vector<std::uint8_t>& bytes,
                                                std::size_t chunk)
{
    // One framer lives through all the pushes, so a frame split between two chunks is completed by
    // the later one. A new framer for each call keeps leftover bytes out of the next run.
    FamilyFramer framer(family());
    std::vector<std::vector<std::uint8_t>> frames;
    // With empty input and chunk 0 the step is 0, but the loop then never starts, so it cannot
    // spin.
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        // The last piece may be shorter than the step: 66 bytes in chunks of 4 end with a piece of
        // 2.
        const std::size_t n = std::min(step, bytes.size() - at);
        framer.push(std::span(bytes.data() + at, n), [&](std::span<const std::uint8_t> f) {
            // The span only points at bytes owned elsewhere, so each frame is copied before the
            // callback returns.
            frames.emplace_back(f.begin(), f.end());
        });
    }
    return frames;
}

} // namespace

// QtTest runs the private slots by itself. A slot with a partner ending in _data runs once for
// each row that partner adds, and fetches its columns by the names given there, so names and types
// must agree in both.
class TestDtm0660Family : public QObject {
    Q_OBJECT

private slots:
    void readsFrames_data();
    void readsFrames();
    void refusesFrames_data();
    void refusesFrames();
    void showsTheDisplay_data();
    void showsTheDisplay();
    void framerFindsFramesInAStreamBegunMidFrame();
    void framerFindsNoFrameInA14ByteStream();
    void encoderRoundTrips_data();
    void encoderRoundTrips();
    void encoderShowsNothingForAFunctionWithoutMarks();
    void cablePowerAndName();
};

// In each byte the high half is its position, 1 to F, and the low half holds four segments or
// marks. Bytes 2 to 9 are four digits in pairs: the first byte has segments a, f, e (8, 4, 2), the
// second b, g, c, d (8, 4, 2, 1). Bit 1 of the first byte is the minus sign for digit 1, and for
// later digits the point to the left of that digit. So 4B 5D is segments a, e and b, g, d, a 2
// with a point before it, as in 1.234.
void TestDtm0660Family::readsFrames_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");

    // Byte 1 carries the RS232 mark (0x8) in every frame, as the meter sends it.
    QTest::newRow("1.234 V DC auto")
        << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0" << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("minus 1.234 V DC")
        << "1E 21 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0" << -1.234 << 3 << Mode::DcVolt;
    // 2F 3B is a 0 with the minus bit, 40 5A a 1, 6A 7D a 2, and 89 9F a 3 with the point bit:
    // minus 012.3. B1 adds milli and D2 volt, which with DC in byte 1 makes DC millivolts.
    QTest::newRow("minus 12.3 mV DC")
        << "1E 2F 3B 40 5A 6A 7D 89 9F A0 B1 C0 D2 E0 F0" << -12.3 << 1 << Mode::DcMillivolt;
    QTest::newRow("023.0 V AC") << "1D 2E 3B 4A 5D 68 7F 8F 9B A0 B0 C0 D2 E0 F0" << 23.0 << 1
                                << Mode::AcVolt;
    QTest::newRow("56.78 mV AC") << "19 2C 37 4E 57 69 7A 8E 9F A0 B1 C0 D2 E0 F0" << 56.78 << 2
                                 << Mode::AcMillivolt;
    QTest::newRow("0.905 A DC") << "1A 2E 3B 4D 5F 6E 7B 8C 97 A0 B0 C0 D1 E0 F0" << 0.905 << 3
                                << Mode::DcAmpere;
    QTest::newRow("12.34 mA DC") << "1A 20 3A 4A 5D 69 7F 84 9E A0 B1 C0 D1 E0 F0" << 12.34 << 2
                                 << Mode::DcMilliampere;
    QTest::newRow("456.7 uA DC") << "1A 24 3E 4C 57 6E 77 89 9A A1 B0 C0 D1 E0 F0" << 456.7 << 1
                                 << Mode::DcMicroampere;
    QTest::newRow("0.012 A AC") << "19 2E 3B 4F 5B 60 7A 8A 9D A0 B0 C0 D1 E0 F0" << 0.012 << 3
                                << Mode::AcAmpere;
    QTest::newRow("09.87 mA AC") << "19 2E 3B 4C 5F 6F 7F 88 9A A0 B1 C0 D1 E0 F0" << 9.87 << 2
                                 << Mode::AcMilliampere;
    QTest::newRow("003.1 uA AC") << "19 2E 3B 4E 5B 68 7F 81 9A A1 B0 C0 D1 E0 F0" << 3.1 << 1
                                 << Mode::AcMicroampere;
    QTest::newRow("010.0 ohm") << "1C 2E 3B 40 5A 6E 7B 8F 9B A0 B0 C2 D0 E0 F0" << 10.0 << 1
                               << Mode::Ohm;
    QTest::newRow("47.00 kohm") << "1C 24 3E 48 5A 6F 7B 8E 9B A4 B0 C2 D0 E0 F0" << 47.0 << 2
                                << Mode::Kiloohm;
    QTest::newRow("1.000 Mohm") << "1C 20 3A 4F 5B 6E 7B 8E 9B A0 B4 C2 D0 E0 F0" << 1.0 << 3
                                << Mode::Megohm;
    // Ohm alone reads as Mode::Ohm; the sound mark, bit 8 of byte 11, turns the same unit into
    // Mode::SecondOhm.
    QTest::newRow("continuity 001.2 ohm")
        << "18 2E 3B 4E 5B 60 7A 8B 9D A0 B8 C2 D0 E0 F0" << 1.2 << 1 << Mode::SecondOhm;
    // The diode mark, bit 8 of byte 10, takes precedence over the volt mark in byte 13, so this is
    // not a voltage.
    QTest::newRow("diode 0.612 V")
        << "18 2E 3B 4F 57 60 7A 8A 9D A8 B0 C0 D2 E0 F0" << 0.612 << 3 << Mode::Diode;
    QTest::newRow("00.47 nF") << "1C 2E 3B 4E 5B 65 7E 88 9A A2 B0 C1 D0 E0 F0" << 0.47 << 2
                              << Mode::Nanofarad;
    QTest::newRow("10.00 uF") << "1C 20 3A 4E 5B 6F 7B 8E 9B A1 B0 C1 D0 E0 F0" << 10.0 << 2
                              << Mode::Microfarad;
    QTest::newRow("0.015 mF") << "18 2E 3B 4F 5B 60 7A 8C 97 A0 B1 C1 D0 E0 F0" << 0.015 << 3
                              << Mode::Millifarad;
    QTest::newRow("500.0 Hz") << "1C 2C 37 4E 5B 6E 7B 8F 9B A0 B0 C0 D4 E0 F0" << 500.0 << 1
                              << Mode::Hertz;
    QTest::newRow("1.234 kHz") << "1C 20 3A 4B 5D 68 7F 84 9E A4 B0 C0 D4 E0 F0" << 1.234 << 3
                               << Mode::Kilohertz;
    QTest::newRow("01.00 MHz") << "1C 2E 3B 40 5A 6F 7B 8E 9B A0 B4 C0 D4 E0 F0" << 1.0 << 2
                               << Mode::Megahertz;
    QTest::newRow("050.0 % duty") << "18 2E 3B 4C 57 6E 7B 8F 9B A0 B2 C0 D0 E0 F0" << 50.0 << 1
                                  << Mode::Duty;
    QTest::newRow("0231 degrees C")
        << "18 2E 3B 4A 5D 68 7F 80 9A A0 B0 C0 D0 E2 F0" << 231.0 << 0 << Mode::Celsius;
    QTest::newRow("0075 degrees F")
        << "18 2E 3B 4E 5B 68 7A 8C 97 A0 B0 C0 D0 E1 F0" << 75.0 << 0 << Mode::Fahrenheit;
    // The digit places show blank, 0, L, blank. The unit is still read, and with no point lit the
    // decimals are 0.
    QTest::newRow("overload 0L on ohm")
        << "1C 20 30 4E 5B 66 71 80 90 A0 B0 C2 D0 E0 F0" << OverloadValue << 0 << Mode::Ohm;
    QTest::newRow("negative overload on V DC") << "1A 21 30 4E 5B 66 71 80 90 A0 B0 C0 D2 E0 F0"
                                               << NegativeOverloadValue << 0 << Mode::DcVolt;
    // 4B and 69 both carry the point bit. Two points do not make the frame unreadable: it gives a
    // reading with the overload value and no decimals, in the mode its marks name.
    QTest::newRow("points after digits 1 and 2 read as no number")
        << "1E 20 3A 4B 5D 69 7F 84 9E A0 B0 C0 D2 E0 F0" << OverloadValue << 0 << Mode::DcVolt;
    QTest::newRow("hold, rel, max and min marks change nothing")
        << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 CC D2 E0 FE" << 1.234 << 3 << Mode::DcVolt;
    // A frame without a unit still gives its number, under Mode::None. The encoder does not mirror
    // this: it returns no frame for Mode::None.
    QTest::newRow("no unit lit") << "18 2E 3B 4E 5B 68 7A 8C 97 A0 B0 C0 D0 E0 F0" << 75.0 << 0
                                 << Mode::None;
}

void TestDtm0660Family::readsFrames()
{
    QFETCH(QString, hex);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);

    const std::vector<std::uint8_t> frame = bytesFromHex(qPrintable(hex));
    // QCOMPARE leaves the function when it fails, so a mistyped row stops here, before its bytes
    // are blamed on the decoder.
    QCOMPARE(frame.size(), std::size_t(15));
    const ScanResult scan = family().scan(frame);
    QCOMPARE(scan.scan, FrameScan::Frame);
    QCOMPARE(int(scan.size), 15);
    const std::optional<MeterReading> reading = family().read(frame);
    // Checked first because the lines below dereference the optional.
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(mode));
}

void TestDtm0660Family::refusesFrames_data()
{
    QTest::addColumn<QString>("hex");

    // Digit 3 shows segments a b c g: no digit, blank or L.
    QTest::newRow("damaged digit") << "1E 20 3A 4B 5D 68 7E 84 9E A0 B0 C0 D2 E0 F0";
    // Segment g alone in all four places is a shape display() can show as a dash, yet it stands
    // for no value, so read() returns nothing.
    QTest::newRow("dashes are no number") << "18 20 34 40 54 60 74 80 94 A0 B0 C0 D0 E0 F0";
    // Position 6 stands where 5 belongs. All the nibbles are intact, so only the order of the
    // positions gives the damage away.
    QTest::newRow("bytes 5 and 6 swapped") << "1E 20 3A 4B 68 5D 7F 84 9E A0 B0 C0 D2 E0 F0";
    QTest::newRow("position 0 in byte 15") << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 00";
    QTest::newRow("cut short after 14 bytes") << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0";
    // Its positions run from 1 to E in order, so it agrees with this family up to its end and
    // differs by the missing byte F.
    QTest::newRow("a 14-byte frame of the other segment family")
        << "10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0";
    // Well framed, but not as the meter sends: no RS232 mark, or marks it never
    // lights together.
    QTest::newRow("RS232 mark clear") << "12 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0";
    QTest::newRow("V and A both lit") << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D3 E0 F0";
    // 1B has both bit 2, DC, and bit 1, AC, beside the RS232 mark.
    QTest::newRow("AC and DC both lit") << "1B 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0";
    QTest::newRow("m and k both lit") << "1E 20 3A 4B 5D 68 7F 84 9E A4 B1 C0 D2 E0 F0";
}

void TestDtm0660Family::refusesFrames()
{
    QFETCH(QString, hex);
    const std::vector<std::uint8_t> frame = bytesFromHex(qPrintable(hex));
    // Only read() is asked here, because some rows are well framed: for those the refusal has to
    // come from the meaning of the marks, not from the framing.
    QVERIFY(!family().read(frame));
}

Q_DECLARE_METATYPE(std::uint32_t)

void TestDtm0660Family::showsTheDisplay_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("minus");
    // Counts the digits to the left of the point, with 0 for no point. 1.234 has point 1 and so 4
    // - 1 = 3 decimals in a reading.
    QTest::addColumn<int>("point");
    QTest::addColumn<std::uint32_t>("annunciators");

    QTest::newRow("1.234 V DC auto")
        << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0"
        << "1234" << false << 1 << marks({A::Link, A::Auto, A::DC, A::Volt});
    QTest::newRow("hold and rel") << "1E 20 3A 4B 5D 68 7F 84 9E A0 B0 CC D2 E0 F0"
                                  << "1234" << false << 1
                                  << marks({A::Link, A::Auto, A::DC, A::Volt, A::Hold, A::Rel});
    // Byte 15 is FC for max and F6 for min: bit 8 is max and bit 2 is min. Bit 4 is set in both
    // and adds no mark of its own.
    QTest::newRow("max") << "1A 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 FC"
                         << "1234" << false << 1 << marks({A::Link, A::DC, A::Volt, A::Max});
    QTest::newRow("min, minus and low battery")
        << "1A 21 3A 4B 5D 68 7F 84 9E A0 B0 C0 DA E0 F6"
        << "1234" << true << 1 << marks({A::Link, A::DC, A::Volt, A::Min, A::Battery});
    QTest::newRow("overload") << "1C 20 30 4E 5B 66 71 80 90 A0 B0 C2 D0 E0 F0"
                              << " 0L " << false << 0 << marks({A::Link, A::Auto, A::Ohm});
    QTest::newRow("continuity") << "18 2E 3B 4E 5B 60 7A 8B 9D A0 B8 C2 D0 E0 F0"
                                << "0012" << false << 3 << marks({A::Link, A::Sound, A::Ohm});
    QTest::newRow("diode") << "18 2E 3B 4F 57 60 7A 8A 9D A8 B0 C0 D2 E0 F0"
                           << "0612" << false << 1 << marks({A::Link, A::Diode, A::Volt});
    QTest::newRow("nanofarads") << "1C 2E 3B 4E 5B 65 7E 88 9A A2 B0 C1 D0 E0 F0"
                                << "0047" << false << 2
                                << marks({A::Link, A::Auto, A::Nano, A::Farad});
    QTest::newRow("kilohertz") << "1C 20 3A 4B 5D 68 7F 84 9E A4 B0 C0 D4 E0 F0"
                               << "1234" << false << 1
                               << marks({A::Link, A::Auto, A::Kilo, A::Hertz});
    // The marks here belong to no single measurement. display() reports what is lit without
    // judging it, so one row can cover several marks at once.
    QTest::newRow("megohms and micro amps' marks")
        << "19 20 3A 4F 5B 6E 7B 8E 9B A1 B4 C2 D1 E0 F0"
        << "1000" << false << 1 << marks({A::Link, A::AC, A::Micro, A::Mega, A::Ohm, A::Ampere});
    QTest::newRow("milli, percent and degrees")
        << "18 2E 3B 4C 57 6E 7B 8F 9B A0 B3 C0 D0 E3 F0"
        << "0500" << false << 3
        << marks({A::Link, A::Milli, A::Percent, A::Celsius, A::Fahrenheit});
    // The same bytes that read() refuses in refusesFrames() still have a display.
    QTest::newRow("dashes") << "18 20 34 40 54 60 74 80 94 A0 B0 C0 D0 E0 F0"
                            << "----" << false << 0 << marks({A::Link});
}

void TestDtm0660Family::showsTheDisplay()
{
    QFETCH(QString, hex);
    QFETCH(QString, digits);
    QFETCH(bool, minus);
    QFETCH(int, point);
    QFETCH(std::uint32_t, annunciators);

    const LcdDisplay lcd = family().display(bytesFromHex(qPrintable(hex)));
    QCOMPARE(int(lcd.digitCount), 4);
    // Four characters are taken by count, so the test does not rely on a terminator after the
    // digits.
    QCOMPARE(QString::fromLatin1(lcd.digits.data(), 4), digits);
    QCOMPARE(lcd.minus, minus);
    QCOMPARE(int(lcd.decimalPoint), point);
    QCOMPARE(lcd.annunciators, annunciators);
}

void TestDtm0660Family::framerFindsFramesInAStreamBegunMidFrame()
{
    // The tail of a frame, three frames with noise before the last, and half a frame.
    const std::vector<std::uint8_t> a =
        bytesFromHex("1E 20 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0");
    const std::vector<std::uint8_t> b =
        bytesFromHex("1E 21 3A 4B 5D 68 7F 84 9E A0 B0 C0 D2 E0 F0");
    const std::vector<std::uint8_t> c =
        bytesFromHex("1C 2C 37 4E 5B 6E 7B 8F 9B A0 B0 C0 D4 E0 F0");
    // Starts at position 7, leaving 9 bytes that the framer has to pass over before the first
    // whole frame.
    std::vector<std::uint8_t> stream(a.begin() + 6, a.end());
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    // 1E 20 looks like the start of a frame until FF breaks the order at the third byte. 13 again
    // has position 1, but the next byte is 1C, also position 1, so the real frame must be found
    // from there.
    for (const std::uint8_t noise : {0x1E, 0x20, 0xFF, 0x00, 0x13})
        stream.push_back(noise);
    stream.insert(stream.end(), c.begin(), c.end());
    // Seven bytes that are never completed, so they must not come out as a fourth frame.
    stream.insert(stream.end(), a.begin(), a.begin() + 7);

    // The fixed seed gives the same chunk size, between 1 and 20, on every run, so a failure can
    // be repeated.
    std::mt19937 rng(660);
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(4), std::size_t(15),
                              std::size_t(rng() % 20 + 1)}) {
        const auto frames = framesIn(stream, chunk);
        // The count is checked before the frames are indexed; a failure here leaves the function.
        QCOMPARE(frames.size(), std::size_t(3));
        QCOMPARE(family().read(frames[0])->value, 1.234);
        QCOMPARE(family().read(frames[1])->value, -1.234);
        QCOMPARE(family().read(frames[2])->value, 500.0);
        QCOMPARE(int(family().read(frames[2])->mode), int(Mode::Hertz));
    }
}

void TestDtm0660Family::framerFindsNoFrameInA14ByteStream()
{
    // The look-alike pair, this way round: 14-byte frames never make a 15-byte one.
    const std::vector<std::uint8_t> frame =
        bytesFromHex("10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
    std::vector<std::uint8_t> stream;
    // Ten frames back to back put a position 1 after each E, where this family needs F, so no
    // window of 15 bytes fits wherever the search begins.
    for (int i = 0; i < 10; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    QVERIFY(framesIn(stream, 0).empty());
    QVERIFY(framesIn(stream, 1).empty());
}

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(SimulatedShow)

void TestDtm0660Family::encoderRoundTrips_data()
{
    QTest::addColumn<SimulatedShow>("show");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    // The row's show goes to the encoder, and the expected value and decimals are what the decoder
    // must give back. An overload expects 0 decimals whatever was asked for.
    auto row = [](const char* name, ModeIndex mode, double value, int decimals,
                  bool overload = false, bool hold = false) {
        SimulatedShow show{value, decimals, mode, overload, true, hold};
        const double expected = overload ? OverloadValue : value;
        QTest::newRow(name) << show << expected << (overload ? 0 : decimals);
    };
    row("V DC", Mode::DcVolt, 1.234, 3);
    row("negative V DC", Mode::DcVolt, -4.56, 2);
    row("mV DC", Mode::DcMillivolt, -599.9, 1);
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
    // With 3 decimals this rounds to 0.000. The expected value is 0.0, not the show's own value,
    // so the minus check in encoderRoundTrips() demands that the sign be dropped as well.
    QTest::newRow("a negative value that rounds to zero shows no minus")
        << SimulatedShow{-0.0001, 3, Mode::DcVolt} << 0.0 << 3;
    row("overload", Mode::Ohm, 0.0, 0, true);
    row("too many digits is an overload", Mode::DcVolt, 12345.0, 0, true);
    row("hold", Mode::DcVolt, 3.3, 2, false, true);
}

void TestDtm0660Family::encoderRoundTrips()
{
    QFETCH(SimulatedShow, show);
    QFETCH(double, value);
    QFETCH(int, decimals);

    const std::vector<std::uint8_t> frame = encodeDtm0660Frame(show);
    QCOMPARE(frame.size(), std::size_t(15));
    QCOMPARE(family().scan(frame).scan, FrameScan::Frame);
    const std::optional<MeterReading> reading = family().read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value + 0.0, value + 0.0); // -0.000 compares equal to 0
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
    const LcdDisplay lcd = family().display(frame);
    QCOMPARE(lcd.has(A::Hold), show.hold);
    // Holds for all the rows: row() sets the automatic range flag, and the row built by hand
    // relies on its default being on.
    QVERIFY(lcd.has(A::Auto));
    QCOMPARE(lcd.minus, value < 0);
}

void TestDtm0660Family::encoderShowsNothingForAFunctionWithoutMarks()
{
    // An empty result is how the encoder says it has no frame for a function.
    for (const ModeIndex mode : {Mode::None, Mode::Watt, Mode::LoopPercent, Mode::TransistorGain})
        QVERIFY(encodeDtm0660Frame(SimulatedShow{1.0, 0, mode}).empty());
}

void TestDtm0660Family::cablePowerAndName()
{
    const std::optional<Protocol> id = protocolByName(u"DTM0660");
    QVERIFY(id);
    const ProtocolFamily& f = protocolFamily(*id);
    QCOMPARE(&f, &family());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(f.line, (LineSettings{2400, 8, Parity::None, 1, true, false}));
    QCOMPARE(int(f.frameSize), 15);
}

// Makes a main() without a GUI application. The moc file included after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDtm0660Family)
#include "tst_dtm0660_family.moc"
