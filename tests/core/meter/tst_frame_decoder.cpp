// Decoding of display frames into readings, checked against hand-made frames,
// the display encoder of the simulated meter, and streams recorded from real meters.

#include "core/meter/frame_assembler.h"
#include "core/meter/frame_decoder.h"
#include "core/meter/meter_display.h"
#include "decimal_comma.h"
#include "frame_test_util.h"

#include <QFile>
#include <QtTest>

#include <cmath>

namespace {

using A = Annunciator;

MeterDisplay lit(std::initializer_list<Annunciator> annunciators)
{
    MeterDisplay d;
    for (auto a : annunciators)
        d.with(a);
    return d;
}

} // namespace

Q_DECLARE_METATYPE(MeterDisplay)

class TestFrameDecoder : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void decodesFrames_data();
    void decodesFrames();
    void negativeZeroKeepsItsSign();
    void rejectsWrongPositions_data();
    void rejectsWrongPositions();
    void clearsDegreesBesideOtherUnits_data();
    void clearsDegreesBesideOtherUnits();
    void classifyModePrecedence_data();
    void classifyModePrecedence();
    void formatValueTexts_data();
    void formatValueTexts();
    void readingFromFrame_data();
    void readingFromFrame();
    void encoderDigitsMatchTheDecoderCodes();
    void encoderRoundTripsThroughTheDecoder_data();
    void encoderRoundTripsThroughTheDecoder();
    void encoderOverloadDecodesAsOverload();
    void realCaptures_data();
    void realCaptures();
};

void TestFrameDecoder::decodesFrames_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");

    QTest::newRow("1.234 DC volts")
        << "10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0" << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("minus 1.234 DC volts")
        << "10 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0" << -1.234 << 3 << Mode::DcVolt;
    QTest::newRow("12.34 AC millivolts")
        << "18 20 35 45 5B 69 7F 82 97 A0 B8 C0 D4 E0" << 12.34 << 2 << Mode::AcMillivolt;
    QTest::newRow("four zeros, no point, nothing lit")
        << "10 27 3D 47 5D 67 7D 87 9D A0 B0 C0 D0 E0" << 0.0 << 0 << Mode::None;
    QTest::newRow("points after digits 1 and 2")
        << "10 20 35 4D 5B 69 7F 82 97 A0 B0 C0 D4 E0" << 999999.0 << 0 << Mode::DcVolt;
    QTest::newRow("points after digits 1 and 2 with minus")
        << "10 28 35 4D 5B 69 7F 82 97 A0 B0 C0 D4 E0" << -999999.0 << 0 << Mode::DcVolt;
    QTest::newRow("all three points")
        << "10 20 35 4D 5B 69 7F 8A 97 A0 B0 C0 D4 E0" << 999999.0 << 0 << Mode::DcVolt;
    QTest::newRow("blank leading digit is not a zero")
        << "10 20 30 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0" << 999999.0 << 0 << Mode::DcVolt;
    QTest::newRow("letter L in digit 3 with minus")
        << "10 28 35 4D 5B 66 78 82 97 A0 B0 C4 D0 E0" << -999999.0 << 0 << Mode::Ohm;
    QTest::newRow("half-lit last digit")
        << "10 20 35 4D 5B 61 7F 82 96 A0 B0 C0 D4 E0" << 999999.0 << 0 << Mode::DcVolt;
    QTest::newRow("all blank") << "10 20 30 40 50 60 70 80 90 A0 B0 C0 D4 E0" << 999999.0 << 0
                               << Mode::DcVolt;
    QTest::newRow("99.9 hertz (real meter)")
        << "11 27 3D 43 5F 63 7F 8B 9F A0 B0 C0 D2 E8" << 99.9 << 1 << Mode::Hertz;
    QTest::newRow("100.4 ohm, auto and link (real meter)")
        << "13 20 35 47 5D 67 7D 8A 97 A0 B0 C4 D0 E8" << 100.4 << 1 << Mode::Ohm;
    QTest::newRow("9999 without point")
        << "10 23 3F 43 5F 63 7F 83 9F A0 B0 C0 D4 E0" << 9999.0 << 0 << Mode::DcVolt;
}

void TestFrameDecoder::decodesFrames()
{
    QFETCH(QString, hex);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);

    ReadingFrame frame = frameFromHex(hex.toLatin1().constData());
    QVERIFY(checkFrameAndClearDegrees(frame));
    MeterReading reading{7.0, 2, 9};
    decodeDigits(frame, reading);
    classifyMode(frame, reading);
    QCOMPARE(reading.value, value); // exact: overloads are compared exactly by every consumer
    QCOMPARE(int(reading.decimals), decimals);
    QCOMPARE(int(reading.mode), int(mode));
}

void TestFrameDecoder::negativeZeroKeepsItsSign()
{
    // Minus sign, 0.000: the meter shows -0.000 and the reading keeps the sign.
    ReadingFrame frame = frameFromHex("10 2F 3D 4F 5D 67 7D 87 9D A0 B0 C0 D4 E0");
    QVERIFY(checkFrameAndClearDegrees(frame));
    MeterReading reading;
    decodeDigits(frame, reading);
    QCOMPARE(reading.value, 0.0);
    QVERIFY(std::signbit(reading.value));
    QCOMPARE(int(reading.decimals), 3);
    QCOMPARE(formatValue(reading.value, reading.decimals), QStringLiteral("-0.000"));
}

void TestFrameDecoder::rejectsWrongPositions_data()
{
    QTest::addColumn<QString>("hex");
    QTest::newRow("fifth byte carries position 6") << "10 20 35 4D 6B 61 7F 82 97 A0 B0 C0 D4 E0";
    QTest::newRow("starts at position 2") << "20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0 10";
    QTest::newRow("last byte carries position 15") << "10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 F0";
    QTest::newRow("all zero") << "00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    QTest::newRow("two bytes swapped") << "10 20 4D 35 5B 61 7F 82 97 A0 B0 C0 D4 E0";
}

void TestFrameDecoder::rejectsWrongPositions()
{
    QFETCH(QString, hex);
    ReadingFrame frame = frameFromHex(hex.toLatin1().constData());
    const ReadingFrame before = frame;
    QVERIFY(!checkFrameAndClearDegrees(frame));
    QCOMPARE(frameToHex(frame), frameToHex(before));
}

void TestFrameDecoder::clearsDegreesBesideOtherUnits_data()
{
    QTest::addColumn<int>("byte12");
    QTest::addColumn<int>("byte13");
    QTest::addColumn<int>("byte14");
    QTest::addColumn<int>("expected14");

    QTest::newRow("volt clears C") << 0xC0 << 0xD4 << 0xE4 << 0xE0;
    QTest::newRow("ampere clears F") << 0xC0 << 0xD8 << 0xE8 << 0xE0;
    QTest::newRow("hertz clears C and F") << 0xC0 << 0xD2 << 0xEC << 0xE0;
    QTest::newRow("ohm clears C") << 0xC4 << 0xD0 << 0xE4 << 0xE0;
    QTest::newRow("farad clears F") << 0xC8 << 0xD0 << 0xE8 << 0xE0;
    QTest::newRow("hFE and the spare bit stay") << 0xC0 << 0xD4 << 0xEF << 0xE3;
    QTest::newRow("battery alone keeps C") << 0xC0 << 0xD1 << 0xE4 << 0xE4;
    QTest::newRow("REL and DC keep F") << 0xC3 << 0xD0 << 0xE8 << 0xE8;
    QTest::newRow("no unit keeps both") << 0xC0 << 0xD0 << 0xEC << 0xEC;
}

void TestFrameDecoder::clearsDegreesBesideOtherUnits()
{
    QFETCH(int, byte12);
    QFETCH(int, byte13);
    QFETCH(int, byte14);
    QFETCH(int, expected14);

    ReadingFrame frame = frameFromHex("10 20 35 4D 5B 61 7F 82 97 A0 B0");
    frame[11] = std::uint8_t(byte12);
    frame[12] = std::uint8_t(byte13);
    frame[13] = std::uint8_t(byte14);
    QVERIFY(checkFrameAndClearDegrees(frame));
    QCOMPARE(int(frame[13]), expected14);
    QCOMPARE(int(frame[11]), byte12);
    QCOMPARE(int(frame[12]), byte13);
}

void TestFrameDecoder::classifyModePrecedence_data()
{
    QTest::addColumn<MeterDisplay>("display");
    QTest::addColumn<ModeIndex>("mode");

    QTest::newRow("nothing lit") << lit({}) << Mode::None;
    QTest::newRow("DC volt") << lit({A::Volt, A::DC}) << Mode::DcVolt;
    QTest::newRow("DC millivolt") << lit({A::Volt, A::Milli}) << Mode::DcMillivolt;
    QTest::newRow("AC volt") << lit({A::Volt, A::AC}) << Mode::AcVolt;
    QTest::newRow("AC millivolt") << lit({A::Volt, A::AC, A::Milli}) << Mode::AcMillivolt;
    QTest::newRow("volt beats ampere") << lit({A::Volt, A::Ampere, A::Micro}) << Mode::DcVolt;
    QTest::newRow("AC volt beats ampere")
        << lit({A::Volt, A::Ampere, A::AC, A::Milli}) << Mode::AcMillivolt;
    QTest::newRow("DC ampere") << lit({A::Ampere}) << Mode::DcAmpere;
    QTest::newRow("DC milliampere") << lit({A::Ampere, A::Milli}) << Mode::DcMilliampere;
    QTest::newRow("DC microampere") << lit({A::Ampere, A::Micro}) << Mode::DcMicroampere;
    QTest::newRow("milli beats micro")
        << lit({A::Ampere, A::Milli, A::Micro}) << Mode::DcMilliampere;
    QTest::newRow("AC ampere") << lit({A::Ampere, A::AC}) << Mode::AcAmpere;
    QTest::newRow("AC milliampere") << lit({A::Ampere, A::AC, A::Milli}) << Mode::AcMilliampere;
    QTest::newRow("AC microampere") << lit({A::Ampere, A::AC, A::Micro}) << Mode::AcMicroampere;
    QTest::newRow("ohm") << lit({A::Ohm}) << Mode::Ohm;
    QTest::newRow("kilo-ohm") << lit({A::Ohm, A::Kilo}) << Mode::Kiloohm;
    QTest::newRow("megohm") << lit({A::Ohm, A::Mega}) << Mode::Megohm;
    QTest::newRow("kilo beats mega") << lit({A::Ohm, A::Kilo, A::Mega}) << Mode::Kiloohm;
    QTest::newRow("ampere beats ohm") << lit({A::Ampere, A::Ohm}) << Mode::DcAmpere;
    QTest::newRow("ohm beats farad") << lit({A::Ohm, A::Farad}) << Mode::Ohm;
    QTest::newRow("farad without micro is nano") << lit({A::Farad}) << Mode::Nanofarad;
    QTest::newRow("farad with nano") << lit({A::Farad, A::Nano}) << Mode::Nanofarad;
    QTest::newRow("microfarad") << lit({A::Farad, A::Micro}) << Mode::Microfarad;
    // Meters of this family with a millifarad range light m with F.
    QTest::newRow("millifarad") << lit({A::Farad, A::Milli}) << Mode::Millifarad;
    QTest::newRow("farad beats hertz") << lit({A::Farad, A::Hertz}) << Mode::Nanofarad;
    QTest::newRow("hertz") << lit({A::Hertz}) << Mode::Hertz;
    QTest::newRow("kilohertz") << lit({A::Hertz, A::Kilo}) << Mode::Kilohertz;
    QTest::newRow("megahertz") << lit({A::Hertz, A::Mega}) << Mode::Megahertz;
    QTest::newRow("kilohertz beats megahertz")
        << lit({A::Hertz, A::Kilo, A::Mega}) << Mode::Kilohertz;
    QTest::newRow("hertz beats Celsius") << lit({A::Hertz, A::Celsius}) << Mode::Hertz;
    QTest::newRow("diode") << lit({A::Diode}) << Mode::Diode;
    QTest::newRow("diode beats the byte-11 markers")
        << lit({A::Diode, A::Sound, A::Percent}) << Mode::Diode;
    QTest::newRow("byte 11 bit 0") << lit({A::Sound}) << Mode::SecondOhm;
    QTest::newRow("byte 11 bit 0 beats duty") << lit({A::Sound, A::Percent}) << Mode::SecondOhm;
    QTest::newRow("duty") << lit({A::Percent}) << Mode::Duty;
    QTest::newRow("duty beats degrees") << lit({A::Percent, A::Celsius}) << Mode::Duty;
    QTest::newRow("Celsius") << lit({A::Celsius}) << Mode::Celsius;
    QTest::newRow("Celsius beats Fahrenheit") << lit({A::Celsius, A::Fahrenheit}) << Mode::Celsius;
    QTest::newRow("Fahrenheit") << lit({A::Fahrenheit}) << Mode::Fahrenheit;
    QTest::newRow("multipliers alone")
        << lit({A::Kilo, A::Milli, A::Micro, A::Mega, A::AC}) << Mode::None;
}

void TestFrameDecoder::classifyModePrecedence()
{
    QFETCH(MeterDisplay, display);
    QFETCH(ModeIndex, mode);
    ReadingFrame frame = encodeDisplay(display);
    QVERIFY(checkFrameAndClearDegrees(frame));
    MeterReading reading;
    reading.mode = 99;
    classifyMode(frame, reading);
    QCOMPARE(int(reading.mode), int(mode));
}

void TestFrameDecoder::formatValueTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    QTest::newRow("overload, no decimals") << 999999.0 << 0 << "999999";
    QTest::newRow("negative overload") << -999999.0 << 0 << "-999999";
    QTest::newRow("truncated toward zero, negative") << -1.5 << 0 << "-1";
    QTest::newRow("truncated toward zero, positive") << 1.99 << 0 << "1";
    QTest::newRow("zero with 3 decimals") << 0.0 << 3 << "0.000";
    QTest::newRow("3 decimals") << 1.234 << 3 << "1.234";
    QTest::newRow("2 decimals") << 12.34 << 2 << "12.34";
    QTest::newRow("1 decimal") << 99.9 << 1 << "99.9";
    QTest::newRow("negative 1 decimal") << -8.8 << 1 << "-8.8";
    QTest::newRow("other count is integer") << 42.7 << 5 << "42";
}

void TestFrameDecoder::formatValueTexts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(formatValue(value, decimals), text);
}

// The one way from a frame to a reading: a damaged digit or a byte out of place
// refuses the frame; a blank or the overload's L is the meter's own display.
void TestFrameDecoder::readingFromFrame_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");

    QTest::newRow("1.234 DC volts")
        << "10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0" << true << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("minus 12.34 AC millivolts")
        << "18 28 35 45 5B 69 7F 82 97 A0 B8 C0 D4 E0" << true << -12.34 << 2 << Mode::AcMillivolt;
    QTest::newRow("C beside volts, not yet cleared: volts")
        << "10 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E4" << true << 1.234 << 3 << Mode::DcVolt;
    QTest::newRow("all blank: the meter's overload, taken")
        << "10 20 30 40 50 60 70 80 90 A0 B0 C0 D4 E0" << true << OverloadValue << 0
        << Mode::DcVolt;
    QTest::newRow("the overload's L with minus: taken")
        << "10 28 35 4D 5B 66 78 82 97 A0 B0 C4 D0 E0" << true << NegativeOverloadValue << 0
        << Mode::Ohm;
    QTest::newRow("a one with a middle bar: damaged, refused")
        << "10 20 37 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0" << false << 0.0 << 0 << Mode::None;
    QTest::newRow("half-lit last digit: damaged, refused")
        << "10 20 35 4D 5B 61 7F 82 96 A0 B0 C0 D4 E0" << false << 0.0 << 0 << Mode::None;
    QTest::newRow("fifth byte carries position 6: refused")
        << "10 20 35 4D 6B 61 7F 82 97 A0 B0 C0 D4 E0" << false << 0.0 << 0 << Mode::None;
    QTest::newRow("all zero: refused")
        << "00 00 00 00 00 00 00 00 00 00 00 00 00 00" << false << 0.0 << 0 << Mode::None;
}

void TestFrameDecoder::readingFromFrame()
{
    QFETCH(QString, hex);
    QFETCH(bool, taken);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);

    const std::optional<MeterReading> reading =
        ::readingFromFrame(frameFromHex(hex.toLatin1().constData()));
    QCOMPARE(reading.has_value(), taken);
    if (!taken)
        return;
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(mode));
}

void TestFrameDecoder::encoderDigitsMatchTheDecoderCodes()
{
    // The encoder lights segments by letter; the decoder reads codes: both must agree.
    for (int d = 0; d <= 9; ++d) {
        for (int position = 0; position < 4; ++position) {
            MeterDisplay display;
            display.digits[std::size_t(position)] = char('0' + d);
            const ReadingFrame frame = encodeDisplay(display);
            const int k = position + 1;
            const int code =
                ((frame[std::size_t(2 * k - 1)] & 0x7) << 4) | (frame[std::size_t(2 * k)] & 0xF);
            QCOMPARE(code, int(DigitCodeTable[std::size_t(d)]));
            QCOMPARE(digitForCode(std::uint8_t(code)), d);
        }
    }
}

void TestFrameDecoder::encoderRoundTripsThroughTheDecoder_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    QTest::newRow("1.234") << 1.234 << 3;
    QTest::newRow("-0.012") << -0.012 << 3;
    QTest::newRow("12.34") << 12.34 << 2;
    QTest::newRow("-45.5") << -45.5 << 1;
    QTest::newRow("999.9") << 999.9 << 1;
    QTest::newRow("4000") << 4000.0 << 0;
    QTest::newRow("0") << 0.0 << 0;
}

void TestFrameDecoder::encoderRoundTripsThroughTheDecoder()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    ReadingFrame frame = encodeDisplay(displayForValue(value, decimals).with(A::Volt));
    QVERIFY(checkFrameAndClearDegrees(frame));
    MeterReading reading;
    decodeDigits(frame, reading);
    QCOMPARE(reading.value, value);
    QCOMPARE(int(reading.decimals), decimals);
}

void TestFrameDecoder::encoderOverloadDecodesAsOverload()
{
    // A value that does not fit four digits shows the overload pattern.
    ReadingFrame overload = encodeDisplay(displayForValue(12345.0, 0));
    QVERIFY(checkFrameAndClearDegrees(overload));
    MeterReading reading;
    decodeDigits(overload, reading);
    QCOMPARE(reading.value, OverloadValue);
    QCOMPARE(int(reading.decimals), 0);
}

void TestFrameDecoder::realCaptures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("rejected");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ModeIndex>("mode");
    QTest::addColumn<int>("leftAssembled");

    // Accepted counts are the complete frames in each stream; the glitched stream
    // loses the one frame that starts inside the 14 bytes taken after the glitch.
    QTest::newRow("4.99 DC volts, starts mid-frame")
        << "capture-a-dcv-4v99.bin" << 14 << 0 << 4.99 << 4.99 << 2 << Mode::DcVolt << 0;
    QTest::newRow("1.00 mA DC") << "capture-a-dcma-1ma.bin" << 11 << 0 << 1.0 << 1.0 << 2
                                << Mode::DcMilliampere << 0;
    QTest::newRow("ohm 100") << "capture-a-ohm-100.bin" << 8 << 0 << 100.3 << 100.4 << 1
                             << Mode::Ohm << 0;
    QTest::newRow("ohm 100 b") << "capture-a-ohm-100-b.bin" << 8 << 0 << 100.3 << 100.5 << 1
                               << Mode::Ohm << 0;
    QTest::newRow("99.9 Hz, partial first frame")
        << "capture-a-hz-99.bin" << 20 << 0 << 99.9 << 99.9 << 1 << Mode::Hertz << 0;
    QTest::newRow("99.9 Hz, framing error first")
        << "capture-a-hz-99-glitch.bin" << 19 << 1 << 99.9 << 99.9 << 1 << Mode::Hertz << 0;
    QTest::newRow("mV DC drifting negative")
        << "capture-a-dcmv-neg-drift.bin" << 13 << 0 << -8.8 << -7.7 << 1 << Mode::DcMillivolt << 0;
    QTest::newRow("mV DC drift b")
        << "capture-a-dcmv-drift-b.bin" << 11 << 0 << -45.5 << -44.7 << 1 << Mode::DcMillivolt << 0;
    QTest::newRow("mV DC cut short by unplugging")
        << "capture-a-dcmv-cut.bin" << 3 << 0 << -14.7 << -14.5 << 1 << Mode::DcMillivolt << 7;
    QTest::newRow("meter B, 0.001 AC volts")
        << "capture-b-acv-1mv.bin" << 28 << 0 << 0.001 << 0.001 << 3 << Mode::AcVolt << 0;
}

void TestFrameDecoder::realCaptures()
{
    QFETCH(QString, file);
    QFETCH(int, accepted);
    QFETCH(int, rejected);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(int, decimals);
    QFETCH(ModeIndex, mode);
    QFETCH(int, leftAssembled);

    QFile f(QStringLiteral(ORVEX_CAPTURES_DIR "/") + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray bytes = f.readAll();

    // The same framing code as the reader thread, fed as a port with everything waiting.
    FrameAssembler assembler;
    int acceptedCount = 0;
    int rejectedCount = 0;
    double lo = 1e300, hi = -1e300;
    for (auto b : bytes) {
        *assembler.writePosition() = std::uint8_t(b);
        // Feed byte by byte: a slower line than real, the outcome must be the same.
        const auto outcome = assembler.commit(1);
        if (outcome == FrameAssembler::Outcome::Rejected)
            ++rejectedCount;
        if (outcome != FrameAssembler::Outcome::Accepted)
            continue;
        ++acceptedCount;
        MeterReading reading;
        decodeDigits(assembler.frame(), reading);
        classifyMode(assembler.frame(), reading);
        QCOMPARE(int(reading.mode), int(mode));
        QCOMPARE(int(reading.decimals), decimals);
        lo = std::min(lo, reading.value);
        hi = std::max(hi, reading.value);
        QCOMPARE(assembler.frame()[13] & 0x0C, 0); // meter A's stray F is cleared beside a unit
    }
    QCOMPARE(acceptedCount, accepted);
    QCOMPARE(rejectedCount, rejected);
    QCOMPARE(lo, lowest);
    QCOMPARE(hi, highest);
    QCOMPARE(int(assembler.bytesAssembled()), leftAssembled);

    // Whole-buffer reads (one byte while hunting, the rest in one read) agree.
    FrameAssembler bulk;
    int bulkAccepted = 0;
    assembleFrames(bulk,
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             std::size_t(bytes.size())),
                   [&](const ReadingFrame&) { ++bulkAccepted; });
    QCOMPARE(bulkAccepted, accepted);
}

QTEST_GUILESS_MAIN(TestFrameDecoder)
#include "tst_frame_decoder.moc"
