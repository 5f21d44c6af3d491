// The 14-byte segment family as a family: frames written out from its wiring,
// the look-alike's 15th byte, the content framer against the frame assembler on
// real captures, and the simulated meter's encoder held against the decoder.

#include "../frame_test_util.h"
#include "core/meter/families/families.h"
#include "core/meter/family_framer.h"
#include "core/meter/frame_assembler.h"
#include "link/encoders/simulated_show.h"

#include <QFile>
#include <QtTest>

#include <random>

namespace {

using A = Annunciator;

// The helpers and tests reach the decoder through this accessor, so scan, read and display are
// exercised on the same family that framesIn hands to its framer.
const ProtocolFamily& family()
{
    return fs9721Family();
}

// Feeds the bytes to a framer in pieces of chunk bytes, as a serial line might deliver them; 0
// means one single push. The framer is new on each call, so bytes left over from one chunk size
// can't reach the next run.
std::vector<std::vector<std::uint8_t>> framesIn(const std::vector<std::uint8_t>& bytes,
                                                std::size_t chunk)
{
    FamilyFramer framer(family());
    std::vector<std::vector<std::uint8_t>> frames;
    // For empty input at chunk 0 the step is 0 as well, but the loop condition is already false,
    // so it can't spin. 61 bytes at chunk 14 go in as four pushes of 14 and a last one of 5.
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::size_t n = std::min(step, bytes.size() - at);
        // The callback gets only a view, so the bytes are copied into a vector of their own: the
        // framer ends with this function and the returned frames must outlive it.
        framer.push(std::span(bytes.data() + at, n), [&](std::span<const std::uint8_t> f) {
            frames.emplace_back(f.begin(), f.end());
        });
    }
    return frames;
}

// An unreadable file gives the same empty vector as an empty one, so the caller has to check for
// emptiness before it compares anything.
std::vector<std::uint8_t> capture(const QString& name)
{
    QFile f(QStringLiteral(ORVEX_CAPTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The array holds char, which may be signed. Conversion to an unsigned byte wraps modulo 256,
    // so -32 becomes 0xE0 and the captured bytes arrive unchanged.
    return {bytes.begin(), bytes.end()};
}

// Flattens a reading so that two decoders' results can be compared as string lists. The decimals
// are included because the printed number drops trailing zeros: 10.0 and 10.00 both print as 10,
// but start as 10/1 and 10/2 here.
QString readingText(const MeterReading& r)
{
    return QStringLiteral("%1/%2/%3").arg(r.value).arg(r.decimals).arg(r.mode);
}

} // namespace

// The show column of encoderRoundTrips_data holds this struct, so Qt's type system has to know it.
// The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SimulatedShow)

class TestFs9721Family : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs a slot once per row of the slot with the same name plus _data, so the two names
    // must be changed together.
    void readsFrames_data();
    void readsFrames();
    void refusesFrames_data();
    void refusesFrames();
    void refusesFourteenBytesFollowedByAFifteenth();
    void framerFindsFramesInAStreamBegunMidFrame();
    void framerAgreesWithTheAssemblerOnRealCaptures_data();
    void framerAgreesWithTheAssemblerOnRealCaptures();
    void encoderRoundTrips_data();
    void encoderRoundTrips();
    void encoderShowsNothingForAFunctionWithoutMarks();
};

// In these rows a byte's high nibble is its place, 1 to E, and the low nibble holds segments or
// marks. Bytes 2 to 9 carry four digits, two bytes apiece: 20 35 gives nibbles 0 and 5 for a 1, 45
// 5B gives 5 and B for a 2. The top bit of a digit's first nibble is the minus on digit 1 and the
// point before the digit on the others, so 4D is 45 with the point lit.
void TestFs9721Family::readsFrames_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");

    QTest::newRow("1.234 V DC auto")
        << "13 20 35 4D 5B 61 7F 82 97 A0 B0 C1 D4 E0" << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("-1.234 V DC") << "13 28 35 4D 5B 61 7F 82 97 A0 B0 C1 D4 E0" << -1.234 << 3
                                 << Mode::DcVolt;
    // The minus shares a byte with the leading zero: 2F is 27 plus the minus bit. 89 is 81 plus
    // the point bit, so the display shows -012.3 and the leading zero adds nothing to the value.
    QTest::newRow("-012.3 mV DC") << "11 2F 3D 40 55 65 7B 89 9F A0 B8 C1 D4 E0" << -12.3 << 1
                                  << Mode::DcMillivolt;
    QTest::newRow("023.0 V AC") << "19 27 3D 45 5B 61 7F 8F 9D A0 B0 C0 D4 E0" << 23.0 << 1
                                << Mode::AcVolt;
    QTest::newRow("56.78 mV AC") << "19 23 3E 47 5E 69 75 87 9F A0 B8 C0 D4 E0" << 56.78 << 2
                                 << Mode::AcMillivolt;
    QTest::newRow("0.905 A DC") << "11 27 3D 4B 5F 67 7D 83 9E A0 B0 C1 D8 E0" << 0.905 << 3
                                << Mode::DcAmpere;
    QTest::newRow("12.34 mA DC") << "11 20 35 45 5B 69 7F 82 97 A0 B8 C1 D8 E0" << 12.34 << 2
                                 << Mode::DcMilliampere;
    QTest::newRow("456.7 uA DC") << "11 22 37 43 5E 67 7E 89 95 A8 B0 C1 D8 E0" << 456.7 << 1
                                 << Mode::DcMicroampere;
    QTest::newRow("0.012 A AC") << "19 27 3D 4F 5D 60 75 85 9B A0 B0 C0 D8 E0" << 0.012 << 3
                                << Mode::AcAmpere;
    QTest::newRow("09.87 mA AC") << "19 27 3D 43 5F 6F 7F 81 95 A0 B8 C0 D8 E0" << 9.87 << 2
                                 << Mode::AcMilliampere;
    QTest::newRow("003.1 uA AC") << "19 27 3D 47 5D 61 7F 88 95 A8 B0 C0 D8 E0" << 3.1 << 1
                                 << Mode::AcMicroampere;
    QTest::newRow("010.0 ohm") << "13 27 3D 40 55 67 7D 8F 9D A0 B0 C4 D0 E0" << 10.0 << 1
                               << Mode::Ohm;
    QTest::newRow("47.00 kohm") << "13 22 37 41 55 6F 7D 87 9D A2 B0 C4 D0 E0" << 47.0 << 2
                                << Mode::Kiloohm;
    QTest::newRow("1.000 Mohm") << "13 20 35 4F 5D 67 7D 87 9D A0 B2 C4 D0 E0" << 1.0 << 3
                                << Mode::Megohm;
    // This mode is told by B1 alone. The ohm mark that the other resistance rows carry as C4 stays
    // dark here.
    QTest::newRow("second ohm mode 001.2")
        << "11 27 3D 47 5D 60 75 8D 9B A0 B1 C0 D0 E0" << 1.2 << 1 << Mode::SecondOhm;
    QTest::newRow("diode 0.612") << "11 27 3D 4F 5E 60 75 85 9B A1 B0 C0 D0 E0" << 0.612 << 3
                                 << Mode::Diode;
    QTest::newRow("00.47 nF") << "13 27 3D 47 5D 6A 77 81 95 A4 B0 C8 D0 E0" << 0.47 << 2
                              << Mode::Nanofarad;
    // B8 is the same m mark that the mV and mA rows light; together with the F of C8 it has to
    // give millifarad.
    QTest::newRow("17.35 mF: m lit with F")
        << "11 20 35 41 55 69 7F 83 9E A0 B8 C8 D0 E0" << 17.35 << 2 << Mode::Millifarad;
    QTest::newRow("10.00 uF") << "13 20 35 47 5D 6F 7D 87 9D A8 B0 C8 D0 E0" << 10.0 << 2
                              << Mode::Microfarad;
    QTest::newRow("500.0 Hz") << "13 23 3E 47 5D 67 7D 8F 9D A0 B0 C0 D2 E0" << 500.0 << 1
                              << Mode::Hertz;
    QTest::newRow("1.234 kHz") << "13 20 35 4D 5B 61 7F 82 97 A2 B0 C0 D2 E0" << 1.234 << 3
                               << Mode::Kilohertz;
    QTest::newRow("01.00 MHz") << "13 27 3D 40 55 6F 7D 87 9D A0 B2 C0 D2 E0" << 1.0 << 2
                               << Mode::Megahertz;
    QTest::newRow("050.0 % duty") << "11 27 3D 43 5E 67 7D 8F 9D A0 B4 C0 D0 E0" << 50.0 << 1
                                  << Mode::Duty;
    QTest::newRow("0231 degrees C")
        << "11 27 3D 45 5B 61 7F 80 95 A0 B0 C0 D0 E4" << 231.0 << 0 << Mode::Celsius;
    QTest::newRow("0075 degrees F")
        << "11 27 3D 47 5D 61 75 83 9E A0 B0 C0 D0 E8" << 75.0 << 0 << Mode::Fahrenheit;
    // Digits 1 and 4 are blank (nibbles 0 and 0), digit 2 is a 0, and 6E 78 is an L with the point
    // lit before it. The decimals are still expected as 0, since an overload has no places to
    // show.
    QTest::newRow("overload 0.L on ohm")
        << "13 20 30 47 5D 6E 78 80 90 A0 B0 C4 D0 E0" << OverloadValue << 0 << Mode::Ohm;
}

void TestFs9721Family::readsFrames()
{
    QFETCH(QString, hex);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);

    const std::vector<std::uint8_t> frame = bytesFromHex(qPrintable(hex));
    QCOMPARE(family().scan(frame).scan, FrameScan::Frame);
    const std::optional<MeterReading> reading = family().read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(mode));
}

void TestFs9721Family::refusesFrames_data()
{
    QTest::addColumn<QString>("hex");

    // 77 in place of 7F leaves the nibbles 1 and 7, which form no digit; a 3 needs 1 and F. The
    // place nibble is still right, so only the digit lookup can reject this frame.
    QTest::newRow("damaged digit") << "13 20 35 4D 5B 61 77 82 97 A0 B0 C1 D4 E0";
    // The place nibbles now run 4, 6, 5, 7, so the order of the bytes gives the damage away.
    QTest::newRow("bytes 5 and 6 swapped") << "13 20 35 4D 61 5B 7F 82 97 A0 B0 C1 D4 E0";
    QTest::newRow("cut short after 13 bytes") << "13 20 35 4D 5B 61 7F 82 97 A0 B0 C1 D4";
}

void TestFs9721Family::refusesFrames()
{
    QFETCH(QString, hex);
    // There is no scan before this call: read has to turn down short or misnumbered input by
    // itself.
    QVERIFY(!family().read(bytesFromHex(qPrintable(hex))));
}

// The scan is given all 15 bytes, because the byte after the fourteenth is what tells the two
// families apart. Five copies, 75 bytes in one push, then check that the framer finds no frame at
// a later offset either.
void TestFs9721Family::refusesFourteenBytesFollowedByAFifteenth()
{
    // 1.234 V DC from the 15-byte family, as a 2400-baud line delivers it.
    const std::vector<std::uint8_t> lookAlike = encodeDtm0660Frame(SimulatedShow{1.234, 3});
    QCOMPARE(lookAlike.size(), std::size_t(15));
    QCOMPARE(family().scan(lookAlike).scan, FrameScan::NoFrameHere);
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 5; ++i)
        stream.insert(stream.end(), lookAlike.begin(), lookAlike.end());
    QVERIFY(framesIn(stream, 0).empty());
}

void TestFs9721Family::framerFindsFramesInAStreamBegunMidFrame()
{
    const std::vector<std::uint8_t> a = bytesFromHex("13 20 35 4D 5B 61 7F 82 97 A0 B0 C1 D4 E0");
    const std::vector<std::uint8_t> b = bytesFromHex("13 28 35 4D 5B 61 7F 82 97 A0 B0 C1 D4 E0");
    const std::vector<std::uint8_t> c = bytesFromHex("13 23 3E 47 5D 67 7D 8F 9D A0 B0 C0 D2 E0");
    // The stream is a 9-byte tail, two whole frames, 4 noise bytes, a third frame and 6 bytes of
    // an unfinished one. The noise starts 13 20 like a real frame and breaks at 00, so the framer
    // has to give up a promising start without losing the frame behind it.
    std::vector<std::uint8_t> stream(a.begin() + 5, a.end());
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    for (const std::uint8_t noise : {0x13, 0x20, 0x00, 0x35})
        stream.push_back(noise);
    stream.insert(stream.end(), c.begin(), c.end());
    stream.insert(stream.end(), a.begin(), a.begin() + 6);

    // The fixed seed makes the last chunk size, somewhere from 1 to 20, the same on each run, so a
    // failure can be repeated.
    std::mt19937 rng(9721);
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(14),
                              std::size_t(rng() % 20 + 1)}) {
        const auto frames = framesIn(stream, chunk);
        QCOMPARE(frames.size(), std::size_t(3));
        QCOMPARE(family().read(frames[0])->value, 1.234);
        QCOMPARE(family().read(frames[1])->value, -1.234);
        QCOMPARE(family().read(frames[2])->value, 500.0);
    }
}

void TestFs9721Family::framerAgreesWithTheAssemblerOnRealCaptures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("gained");
    const QStringList files =
        QDir(QStringLiteral(ORVEX_CAPTURES_DIR))
            .entryList({QStringLiteral("capture-a-*.bin"), QStringLiteral("capture-b-*.bin")},
                       QDir::Files, QDir::Name);
    // A missing directory gives an empty list, which would leave the comparison without rows; this
    // check makes that a failure.
    QVERIFY(files.size() >= 10);
    // The assembler hunts afresh after 14 bytes whose positions were wrong; the
    // framer slides a byte at a time, so it also finds the frame that began among
    // them: the glitch capture's first whole frame.
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << file << (file.contains(u"glitch") ? 1 : 0);
}

void TestFs9721Family::framerAgreesWithTheAssemblerOnRealCaptures()
{
    QFETCH(QString, file);
    QFETCH(int, gained);
    const std::vector<std::uint8_t> bytes = capture(file);
    QVERIFY(!bytes.empty());

    QStringList assembled;
    FrameAssembler assembler;
    assembleFrames(assembler, bytes, [&](const ReadingFrame& frame) {
        if (const auto reading = readingFromFrame(frame))
            assembled << readingText(*reading);
    });
    // Without this, a capture that neither path can read would compare two empty lists and pass.
    QVERIFY(!assembled.isEmpty());

    for (const std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        QStringList framed;
        for (const auto& frame : framesIn(bytes, chunk)) {
            if (const auto reading = family().read(frame))
                framed << readingText(*reading);
        }
        QCOMPARE(framed.size(), assembled.size() + gained);
        // The extra reading must be the first one: mid(1) drops it and the rest has to match in
        // order. With gained at 0, mid(0) is the whole list.
        QCOMPARE(framed.mid(gained), assembled);
    }
}

void TestFs9721Family::encoderRoundTrips_data()
{
    QTest::addColumn<SimulatedShow>("show");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    // Builds the show and what should be read back from it. For an overload the number given is
    // replaced by OverloadValue with 0 decimals, as the decoder reports it.
    auto row = [](const char* name, ModeIndex mode, double value, int decimals,
                  bool overload = false) {
        const SimulatedShow show{value, decimals, mode, overload};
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
    row("second ohm mode", Mode::SecondOhm, 0.3, 1);
    row("diode", Mode::Diode, 0.612, 3);
    row("nF", Mode::Nanofarad, 47.0, 1);
    row("uF", Mode::Microfarad, 2.2, 2);
    row("mF", Mode::Millifarad, 17.35, 2);
    row("Hz", Mode::Hertz, 50.0, 1);
    row("kHz", Mode::Kilohertz, 1.234, 3);
    row("MHz", Mode::Megahertz, 10.0, 2);
    row("duty", Mode::Duty, 50.0, 1);
    row("degrees C", Mode::Celsius, 23.0, 0);
    row("degrees F", Mode::Fahrenheit, 73.4, 1);
    row("overload", Mode::Ohm, 0.0, 0, true);
    row("too many digits is an overload", Mode::DcVolt, 12345.0, 0, true);
}

void TestFs9721Family::encoderRoundTrips()
{
    QFETCH(SimulatedShow, show);
    QFETCH(double, value);
    QFETCH(int, decimals);

    const std::vector<std::uint8_t> frame = encodeFs9721Frame(show);
    QCOMPARE(frame.size(), std::size_t(14));
    QCOMPARE(family().scan(frame).scan, FrameScan::Frame);
    const std::optional<MeterReading> reading = family().read(frame);
    QVERIFY(reading);
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
    // The auto mark is no part of the fields compared above, so it is checked through the decoded
    // display.
    QCOMPARE(family().display(frame).has(A::Auto), show.autoRange);
}

void TestFs9721Family::encoderShowsNothingForAFunctionWithoutMarks()
{
    // An empty vector is the encoder's answer for a mode it can't express. A gain in hFE belongs
    // in this list, though the ASCII family can show it.
    for (const ModeIndex mode : {Mode::None, Mode::Watt, Mode::LoopPercent, Mode::TransistorGain})
        QVERIFY(encodeFs9721Frame(SimulatedShow{1.0, 0, mode}).empty());
}

// The guiless main starts a core application only, so the test runs without a display. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFs9721Family)
#include "tst_fs9721_family.moc"
