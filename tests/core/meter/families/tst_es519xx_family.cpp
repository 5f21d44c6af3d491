// The ES519xx family in both its forms: frames written from the layout, the
// streams real meters sent, and the simulated meter's encoders read back.

#include "core/meter/families/families.h"
#include "family_test_util.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

namespace {

// A 12-character packet with CR LF; a 9-character one twice, each with CR LF.
Bytes longFrame(const char* text)
{
    // The callers give the 12 characters only; with the line end the frame is 14 bytes, the size
    // capture() and encoderRoundTrip() expect of the long form.
    return textFrame(text);
}

// The short form counts as one frame only when a packet and its exact copy follow each other: 9
// characters and a line end make 11 bytes, twice 22.
Bytes doubled(const char* text)
{
    Bytes bytes = textFrame(text);
    // Inserting a vector's own range into itself is not allowed, since growth may invalidate the
    // iterators being read, so the second packet comes from a separate copy.
    const Bytes copy = bytes;
    bytes.insert(bytes.end(), copy.begin(), copy.end());
    return bytes;
}

// One expected result for a frame of a recorded stream. When hasReading is false the other fields
// are not looked at.
struct Expected {
    bool hasReading;
    double value;
    int decimals;
    ModeIndex mode;
};

Expected reads(double value, int decimals, ModeIndex mode)
{
    return {true, value, decimals, mode};
}

constexpr Expected NoReading{false, 0.0, 0, Mode::None};

} // namespace

// QtTest columns carry these types as Qt metatypes. The declarations specialise a Qt template and
// so must be at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(SimulatedShow)

class TestEs519xxFamily : public QObject {
    Q_OBJECT

private slots:
    // The slots run in the order declared here, each fed by its _data partner where it has one.
    void line();
    void readsFrame_data();
    void readsFrame();
    void rejectsFrame_data();
    void rejectsFrame();
    void display_data();
    void display();
    void capture_data();
    void capture();
    void resyncsAfterDroppedBytes_data();
    void resyncsAfterDroppedBytes();
    void encoderRoundTrip_data();
    void encoderRoundTrip();
    void encoderRefusesFunctionsItHasNot();

private:
    // Bound to the family's own object and shared by all the tests, which only call its const
    // interface.
    const ProtocolFamily& family = es519xxFamily();
};

void TestEs519xxFamily::line()
{
    QCOMPARE(lineShapeText(family.line), QStringLiteral("19200 7O1"));
    QVERIFY(family.line.dtr);
    QVERIFY(!family.line.rts);
    // The order matters as well as the content: the first rate is the one that family.line names,
    // with 2400 as the second choice.
    QCOMPARE(family.bauds.size(), std::size_t(2));
    QCOMPARE(family.bauds[0], 19200);
    QCOMPARE(family.bauds[1], 2400);
    // A doubled packet is the longest frame, and fits what a frame can hold.
    QCOMPARE(int(family.frameSize), 22);
    QVERIFY(family.frameSize <= MaxFrameSize);
}

void TestEs519xxFamily::readsFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");

    // The mode goes into the table as an int, and readsFrame() converts the decoded mode the same
    // way before comparing.
    auto row = [](const char* tag, const Bytes& frame, double value, int decimals, ModeIndex mode) {
        QTest::newRow(tag) << QByteArray(reinterpret_cast<const char*>(frame.data()),
                                         qsizetype(frame.size()))
                           << value << decimals << int(mode);
    };
    // 14 characters: range, five digits, function, status, options 1-4.
    row("DC V, 2 V range", longFrame("012345;000:0"), 1.2345, 4, Mode::DcVolt);
    // Option 3 is '4', AC without automatic range. The digits 21234 in range 2 have two decimals,
    // 212.34.
    row("AC V, 220 V range", longFrame("221234;00040"), 212.34, 2, Mode::AcVolt);
    // Range 4 of the voltage function is the millivolt range, so the range character picks the
    // unit as well as the point.
    row("DC mV", longFrame("412345;000:0"), 123.45, 2, Mode::DcMillivolt);
    // A voltage or current function with option 3's frequency bit measures the
    // signal's frequency.
    row("Hz in the current function", longFrame("078018920070"), 780.18, 2, Mode::Hertz);
    // Below the range, as above it: out of range.
    row("underload", longFrame("005691300820"), OverloadValue, 2, Mode::Ohm);
    row("AC mV", longFrame("408144;00040"), 81.44, 2, Mode::AcMillivolt);
    row("DC uA", longFrame("112345=000:0"), 1234.5, 1, Mode::DcMicroampere);
    row("AC uA", longFrame("012345=00040"), 123.45, 2, Mode::AcMicroampere);
    row("DC mA", longFrame("012345?000:0"), 12.345, 3, Mode::DcMilliampere);
    row("AC mA", longFrame("112345?00040"), 123.45, 2, Mode::AcMilliampere);
    row("fixed A", longFrame("0123450000:0"), 12.345, 3, Mode::DcAmpere);
    // Function '9' takes its point from the range, whereas the fixed ampere row above uses
    // function '0'. Both end in the same mode.
    row("manual A", longFrame("312345900080"), 1234.5, 1, Mode::DcAmpere);
    // The three resistance rows share function '3' and digits 12345. Ranges 0, 2 and 6 make them
    // 123.45 ohm, 12.345 kilohm and 123.45 megohm.
    row("ohm", longFrame("012345300020"), 123.45, 2, Mode::Ohm);
    row("kilohm", longFrame("212345300020"), 12.345, 3, Mode::Kiloohm);
    row("megohm", longFrame("612345300020"), 123.45, 2, Mode::Megohm);
    row("continuity", longFrame("000123500000"), 1.23, 2, Mode::SecondOhm);
    row("diode", longFrame("006289100000"), 0.6289, 4, Mode::Diode);
    row("hertz", longFrame("101000200020"), 100.0, 1, Mode::Hertz);
    row("kilohertz", longFrame("312345200020"), 12.345, 3, Mode::Kilohertz);
    row("megahertz", longFrame("512345200020"), 1.2345, 4, Mode::Megahertz);
    // Function '2' as for frequency, but status '8' sets the judge bit, which in the long form
    // makes it a duty cycle: 00500 is 50.0 percent.
    row("duty", longFrame("100500280020"), 50.0, 1, Mode::Duty);
    row("nanofarad", longFrame("000076600002"), 0.076, 3, Mode::Nanofarad);
    row("microfarad", longFrame("312345600020"), 12.345, 3, Mode::Microfarad);
    row("millifarad", longFrame("700000600020"), 0.0, 2, Mode::Millifarad);
    row("temperature", longFrame("000250400000"), 25.0, 1, Mode::Celsius);
    // Status '4' is the sign bit. The digits 00570 give 0.0570, and the trailing zero still counts
    // in the 4 decimals. Option 2 marks a peak minimum here, which does not alter the value.
    row("negative", longFrame("000570;40280"), -0.057, 4, Mode::DcVolt);
    row("overload: the digits are no value", longFrame("622580310020"), OverloadValue, 2,
        Mode::Megohm);
    // Status '5' is sign and overload together, 4 + 1, so the overload value takes the sign and
    // the digits 12345 are ignored. The decimals still follow the range.
    row("negative overload", longFrame("012345;500:0"), NegativeOverloadValue, 4, Mode::DcVolt);
    // 11 characters, twice: range, four digits, function, status, options 1-2.
    row("doubled megohm", doubled("506793002"), 6.79, 2, Mode::Megohm);
    row("doubled DC V", doubled("11234;00:"), 1.234, 3, Mode::DcVolt);
    // In the short form range 0 of the voltage function is millivolts. The last option, '6', is 4
    // for AC and 2 for automatic range.
    row("doubled AC mV", doubled("01234;006"), 123.4, 1, Mode::AcMillivolt);
    // The judge bit clear: frequency (set: revolutions per minute).
    row("doubled frequency", doubled("01234200:"), 1.234, 3, Mode::Kilohertz);
    row("doubled frequency, 6.501 kHz", doubled("065012002"), 6.501, 3, Mode::Kilohertz);
    row("doubled negative", doubled("00123;40:"), -12.3, 1, Mode::DcMillivolt);
    row("doubled overload", doubled("540003102"), OverloadValue, 2, Mode::Megohm);
}

void TestEs519xxFamily::readsFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);

    const Bytes plain(bytes.begin(), bytes.end());
    // Each frame is tried as plain characters and again with parity bits added, and both must scan
    // and read alike.
    for (const Bytes& frame : {plain, withOddParity(plain)}) {
        const ScanResult scanned = family.scan(frame);
        QCOMPARE(int(scanned.scan), int(FrameScan::Frame));
        QCOMPARE(int(scanned.size), int(frame.size()));
        const std::optional<MeterReading> reading = family.read(frame);
        QVERIFY(reading);
        QCOMPARE(reading->value, value);
        QCOMPARE(int(reading->decimals), decimals);
        QCOMPARE(int(reading->mode), mode);
    }
}

void TestEs519xxFamily::rejectsFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("scan");

    // The scan column tells apart bytes that can never become a frame, a beginning that may still
    // be completed, and a well-formed frame without a usable meaning.
    const auto no = int(FrameScan::NoFrameHere);
    QTest::newRow("letter among the digits") << QByteArray("0123A5;000:0\r\n") << no;
    // ':' follows '9' in ASCII. It is valid in the function and option places but not as a digit.
    QTest::newRow("colon in a digit place") << QByteArray("01:345;000:0\r\n") << no;
    QTest::newRow("line end after ten characters") << QByteArray("0123;000:0\r\n") << no;
    // The line end must be both characters: here a '0' stands after the carriage return.
    QTest::newRow("no line feed") << QByteArray("012345;000:0\r0") << no;
    QTest::newRow("no line end") << QByteArray("012345;000:000") << no;
    QTest::newRow("cut short") << QByteArray("012345;00") << int(FrameScan::NeedMore);
    // Each packet is well formed, but 0679 and 0727 differ, so the second is no copy of the first
    // and the pair is no frame.
    QTest::newRow("short packet followed by another")
        << QByteArray("506793002\r\n507273002\r\n") << no;
    // The bytes so far agree with the first copy, so the scan asks for more instead of giving up.
    QTest::newRow("short packet, its copy under way")
        << QByteArray("506793002\r\n5067") << int(FrameScan::NeedMore);
    QTest::newRow("the five-digit ASCII family's overload, twice")
        << QByteArray("::0<:5401\r\n::0<:5401\r\n") << no;
    // Shaped right, but standing for no reading.
    const auto frame = int(FrameScan::Frame);
    QTest::newRow("a function code the chips have not") << QByteArray("012345700020\r\n") << frame;
    QTest::newRow("adapter input") << QByteArray("012345>00020\r\n") << frame;
    QTest::newRow("a range the function has not") << QByteArray("712345;000:0\r\n") << frame;
    // '<' is 0x3C, whose low half is 8 + 4: DC and AC at once.
    QTest::newRow("AC and DC both set") << QByteArray("012345;000<0\r\n") << frame;
    QTest::newRow("revolutions per minute (the judge bit), short form")
        << QByteArray("012342800\r\n012342800\r\n") << frame;
}

void TestEs519xxFamily::rejectsFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, scan);

    const Bytes frame(bytes.begin(), bytes.end());
    QCOMPARE(int(family.scan(frame).scan), scan);
    // Holds for every row, including those whose scan finds a frame, so a caller must not take a
    // found frame as proof of a reading.
    QVERIFY(!family.read(frame));
}

void TestEs519xxFamily::display_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("digitCount");
    QTest::addColumn<QString>("digits");
    // Counts the digits before the point: 00570 with point 1 is 0.0570, and 00076 with point 2 is
    // 00.076.
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("minus");
    // Listed as plain numbers so that the column needs no metatype of its own; display() turns
    // each one into a bit.
    QTest::addColumn<QList<int>>("marks");

    using A = Annunciator;
    auto bytesOf = [](const Bytes& b) {
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    };
    QTest::newRow("peak minimum") << bytesOf(longFrame("000570;40280")) << 5
                                  << QStringLiteral("00570") << 1 << true
                                  << QList<int>{int(A::DC), int(A::Min), int(A::Volt)};
    QTest::newRow("peak maximum") << bytesOf(longFrame("000583;00480")) << 5
                                  << QStringLiteral("00583") << 1 << false
                                  << QList<int>{int(A::DC), int(A::Max), int(A::Volt)};
    QTest::newRow("hold") << bytesOf(longFrame("000076600002")) << 5 << QStringLiteral("00076") << 2
                          << false << QList<int>{int(A::Hold), int(A::Nano), int(A::Farad)};
    // The frame's digits are 22580, but the screen shows 0L in their place. The point stays after
    // digit 3, which agrees with the 2 decimals that read() gives for the same frame.
    QTest::newRow("overload hides the digits")
        << bytesOf(longFrame("622580310020")) << 5 << QStringLiteral(" 0L  ") << 3 << false
        << QList<int>{int(A::Auto), int(A::Mega), int(A::Ohm)};
    // Option 2 is '8', the underload bit. The display can tell UL from 0L, while read() gives the
    // overload value for both.
    QTest::newRow("underload") << bytesOf(longFrame("100000280800")) << 5 << QStringLiteral(" UL  ")
                               << 4 << false << QList<int>{int(A::Percent)};
    QTest::newRow("low battery, relative")
        << bytesOf(longFrame("012345;220:0")) << 5 << QStringLiteral("12345") << 1 << false
        << QList<int>{int(A::Auto), int(A::DC), int(A::Rel), int(A::Volt), int(A::Battery)};
    // The fifth place is unused by the short form and has to be a blank: the test compares five
    // characters whatever digitCount says.
    QTest::newRow("four digits, doubled")
        << bytesOf(doubled("506793002")) << 4 << QStringLiteral("0679 ") << 2 << false
        << QList<int>{int(A::Auto), int(A::Mega), int(A::Ohm)};
}

void TestEs519xxFamily::display()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, digitCount);
    QFETCH(QString, digits);
    QFETCH(int, point);
    QFETCH(bool, minus);
    QFETCH(QList<int>, marks);

    const LcdDisplay lcd = family.display(Bytes(bytes.begin(), bytes.end()));
    QCOMPARE(int(lcd.digitCount), digitCount);
    QCOMPARE(QString::fromLatin1(lcd.digits.data(), 5), digits);
    QCOMPARE(int(lcd.decimalPoint), point);
    QCOMPARE(lcd.minus, minus);
    std::uint32_t expected = 0;
    // Annunciator values are bit numbers, so a mark numbered 3 becomes 8. Comparing the whole word
    // also catches marks that should be dark.
    for (int m : marks)
        expected |= 1u << unsigned(m);
    QCOMPARE(lcd.annunciators, expected);
}

void TestEs519xxFamily::capture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<QList<Expected>>("readings");

    // Repeats one expectation for a run of equal frames. Lists joined with + keep the order in
    // which the frames were sent.
    auto times = [](int n, Expected e) { return QList<Expected>(n, e); };
    QTest::newRow("DC V") << QStringLiteral("capture-es519xx14-dcv-1v8.bin") << 14
                          << (times(3, reads(1.8174, 4, Mode::DcVolt)) +
                              times(2, reads(1.8175, 4, Mode::DcVolt)));
    // One stream carries both peaks in turn, so the sign and the value change from frame to frame
    // and nothing may be kept from the frame before.
    QTest::newRow("peak minimum and maximum alternate")
        << QStringLiteral("capture-es519xx14-dcv-peak-neg.bin") << 14
        << QList<Expected>{reads(-0.057, 4, Mode::DcVolt), reads(0.0583, 4, Mode::DcVolt),
                           reads(-0.1188, 4, Mode::DcVolt), reads(0.0562, 4, Mode::DcVolt)};
    QTest::newRow("ohm overload over digits 22580")
        << QStringLiteral("capture-es519xx14-ohm-ol.bin") << 14
        << times(5, reads(OverloadValue, 2, Mode::Megohm));
    // Both frames are millifarads, but the decimals go from 3 to 2 as the range moves up.
    QTest::newRow("capacitance overload, then a range up")
        << QStringLiteral("capture-es519xx14-cap-ol-uprange.bin") << 14
        << QList<Expected>{reads(OverloadValue, 3, Mode::Millifarad),
                           reads(0.0, 2, Mode::Millifarad)};
    QTest::newRow("frequency") << QStringLiteral("capture-es519xx14-hz-100.bin") << 14
                               << times(2, reads(100.0, 1, Mode::Hertz));
    QTest::newRow("duty underload is out of range")
        << QStringLiteral("capture-es519xx14-duty-ul.bin") << 14
        << times(3, reads(OverloadValue, 1, Mode::Duty));
    QTest::newRow("DC uA") << QStringLiteral("capture-es519xx14-dcua-578.bin") << 14
                           << (times(4, reads(578.6, 1, Mode::DcMicroampere)) +
                               times(1, reads(578.5, 1, Mode::DcMicroampere)));
    QTest::newRow("AC mV, manual range")
        << QStringLiteral("capture-es519xx14-acmv-81.bin") << 14
        << QList<Expected>{reads(81.44, 2, Mode::AcMillivolt), reads(81.29, 2, Mode::AcMillivolt),
                           reads(81.19, 2, Mode::AcMillivolt), reads(81.21, 2, Mode::AcMillivolt),
                           reads(81.11, 2, Mode::AcMillivolt)};
    QTest::newRow("capacitance on hold") << QStringLiteral("capture-es519xx14-cap-76pf-hold.bin")
                                         << 14 << times(5, reads(0.076, 3, Mode::Nanofarad));
    QTest::newRow("diode") << QStringLiteral("capture-es519xx14-diode-0v63.bin") << 14
                           << (times(2, reads(0.6289, 4, Mode::Diode)) +
                               times(3, reads(0.629, 4, Mode::Diode)));
    // One frame, so one row, per packet sent twice.
    QTest::newRow("doubled packets")
        << QStringLiteral("capture-es519xx11-mohm-pairs.bin") << 22
        << QList<Expected>{reads(6.79, 2, Mode::Megohm), reads(7.27, 2, Mode::Megohm),
                           reads(7.51, 2, Mode::Megohm)};
}

void TestEs519xxFamily::capture()
{
    QFETCH(QString, file);
    QFETCH(int, frameSize);
    QFETCH(QList<Expected>, readings);

    const QByteArray bytes = readCapture(file);
    // Reports the file's name when nothing was read, which a wrong frame count further down would
    // not do.
    QVERIFY2(!bytes.isEmpty(), qPrintable(file));
    const FramedStream stream = frameStream(family, bytes);
    // Nothing dropped and nothing held means that every byte of the recording belongs to a frame,
    // from the first to the last.
    QCOMPARE(int(stream.dropped), 0);
    QCOMPARE(int(stream.held), 0);
    // Has to come before the loop, which indexes both lists with the same counter.
    QCOMPARE(int(stream.frames.size()), int(readings.size()));
    for (int i = 0; i < readings.size(); ++i) {
        const Bytes& frame = stream.frames[std::size_t(i)];
        QCOMPARE(int(frame.size()), frameSize);
        const std::optional<MeterReading> reading = family.read(frame);
        // Compared before the early continue, so a frame without a reading is passed over only
        // where the row expects none.
        QCOMPARE(bool(reading), readings[i].hasReading);
        if (!reading)
            continue;
        QCOMPARE(reading->value, readings[i].value);
        QCOMPARE(int(reading->decimals), readings[i].decimals);
        QCOMPARE(int(reading->mode), int(readings[i].mode));
    }
}

void TestEs519xxFamily::resyncsAfterDroppedBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("frames");
    // The number of bytes thrown away before the first whole frame. Skipping 5 of a 14-byte frame
    // leaves 14 - 5 = 9 to drop.
    QTest::addColumn<int>("dropped");
    QTest::addColumn<double>("first");

    QTest::newRow("14 characters, inside the first frame")
        << QStringLiteral("capture-es519xx14-dcua-578.bin") << 5 << 4 << 9 << 578.6;
    // Only the carriage return and line feed of the first frame are left, and the four frames
    // after them must all be found.
    QTest::newRow("14 characters, at its line end")
        << QStringLiteral("capture-es519xx14-dcua-578.bin") << 12 << 4 << 2 << 578.6;
    // A packet whose first copy is cut is lost whole: its copy alone is no frame.
    QTest::newRow("doubled, inside the first copy")
        << QStringLiteral("capture-es519xx11-mohm-pairs.bin") << 3 << 2 << 19 << 7.27;
    QTest::newRow("doubled, at the second copy")
        << QStringLiteral("capture-es519xx11-mohm-pairs.bin") << 11 << 2 << 11 << 7.27;
}

void TestEs519xxFamily::resyncsAfterDroppedBytes()
{
    QFETCH(QString, file);
    QFETCH(int, skip);
    QFETCH(int, frames);
    QFETCH(int, dropped);
    QFETCH(double, first);

    const FramedStream stream = frameStream(family, readCapture(file).mid(skip));
    // Checked before front() is called, which needs at least one frame.
    QCOMPARE(int(stream.frames.size()), frames);
    QCOMPARE(int(stream.dropped), dropped);
    QCOMPARE(family.read(stream.frames.front())->value, first);
}

void TestEs519xxFamily::encoderRoundTrip_data()
{
    QTest::addColumn<SimulatedShow>("show");
    QTest::addColumn<bool>("shortForm");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");

    // Sets only the fields that vary; the others keep their defaults, among them autoRange, which
    // encoderRoundTrip() compares with the decoded mark.
    auto show = [](double value, int decimals, ModeIndex mode, bool overload = false) {
        SimulatedShow s;
        s.value = value;
        s.decimals = decimals;
        s.mode = mode;
        s.overload = overload;
        return s;
    };
    QTest::newRow("DC V") << show(1.8174, 4, Mode::DcVolt) << false << 1.8174 << 4;
    QTest::newRow("negative AC V") << show(-21.5, 3, Mode::AcVolt) << false << -21.5 << 3;
    QTest::newRow("AC mV") << show(81.44, 2, Mode::AcMillivolt) << false << 81.44 << 2;
    QTest::newRow("DC uA") << show(578.6, 1, Mode::DcMicroampere) << false << 578.6 << 1;
    QTest::newRow("AC mA") << show(12.5, 3, Mode::AcMilliampere) << false << 12.5 << 3;
    QTest::newRow("A") << show(2.5, 3, Mode::DcAmpere) << false << 2.5 << 3;
    QTest::newRow("kilohm") << show(1.5, 4, Mode::Kiloohm) << false << 1.5 << 4;
    QTest::newRow("continuity") << show(0.3, 2, Mode::SecondOhm) << false << 0.3 << 2;
    QTest::newRow("diode") << show(0.629, 4, Mode::Diode) << false << 0.629 << 4;
    QTest::newRow("hertz") << show(100.0, 1, Mode::Hertz) << false << 100.0 << 1;
    QTest::newRow("duty") << show(50.0, 1, Mode::Duty) << false << 50.0 << 1;
    QTest::newRow("nanofarad") << show(0.076, 3, Mode::Nanofarad) << false << 0.076 << 3;
    QTest::newRow("millifarad") << show(1.5, 2, Mode::Millifarad) << false << 1.5 << 2;
    QTest::newRow("celsius") << show(25.0, 1, Mode::Celsius) << false << 25.0 << 1;
    // With 4 decimals 150 would need the digits 1500000, and with 3 it would need 150000, both
    // more than five places. With 2 it is 15000, which fits, so the expected decimals differ from
    // those asked for.
    QTest::newRow("too fine: the finest range that fits")
        << show(150.0, 4, Mode::DcVolt) << false << 150.0 << 2;
    // An overload still has a range, so the decimals asked for come back with the overload value.
    QTest::newRow("overload") << show(0, 2, Mode::Megohm, true) << false << OverloadValue << 2;
    QTest::newRow("short: megohm") << show(6.79, 2, Mode::Megohm) << true << 6.79 << 2;
    QTest::newRow("short: negative DC V") << show(-1.5, 3, Mode::DcVolt) << true << -1.5 << 3;
    QTest::newRow("short: AC mV") << show(123.4, 1, Mode::AcMillivolt) << true << 123.4 << 1;
    QTest::newRow("short: kilohertz") << show(1.234, 3, Mode::Kilohertz) << true << 1.234 << 3;
    QTest::newRow("short: overload") << show(0, 1, Mode::Ohm, true) << true << OverloadValue << 1;
}

void TestEs519xxFamily::encoderRoundTrip()
{
    QFETCH(SimulatedShow, show);
    QFETCH(bool, shortForm);
    QFETCH(double, value);
    QFETCH(int, decimals);

    // The two forms have separate encoders but share one decoder, which must tell them apart from
    // the bytes alone.
    const Bytes frame = shortForm ? encodeEs519xxDoubledPacket(show) : encodeEs519xxFrame(show);
    QCOMPARE(int(frame.size()), shortForm ? 22 : 14);
    // The general entry point, given this protocol, must produce the long form. The doubled packet
    // is reached only through its own function.
    if (!shortForm)
        QCOMPARE(frame, encodeFamilyFrame(Protocol::Es519xx, show));
    // Adding odd parity changes nothing, which shows that the encoder's bytes already carry it, as
    // on a 7O1 line.
    QCOMPARE(frame, withOddParity(frame));
    const ScanResult scanned = family.scan(frame);
    QCOMPARE(int(scanned.scan), int(FrameScan::Frame));
    QCOMPARE(int(scanned.size), int(frame.size()));
    const std::optional<MeterReading> reading = family.read(frame);
    QVERIFY(reading);
    // Compared with the row's expected value, not with show.value: for an overload the show holds
    // 0.
    QCOMPARE(reading->value, value);
    QCOMPARE(int(reading->decimals), decimals);
    QCOMPARE(int(reading->mode), int(show.mode));
    QCOMPARE(family.display(frame).has(Annunciator::Auto), show.autoRange);
}

void TestEs519xxFamily::encoderRefusesFunctionsItHasNot()
{
    SimulatedShow show;
    // Fahrenheit is refused although Celsius has a frame, so a simulated meter of this family
    // cannot show it.
    for (ModeIndex mode : {Mode::None, Mode::Watt, Mode::LoopPercent, Mode::Fahrenheit}) {
        show.mode = mode;
        QVERIFY(encodeEs519xxFrame(show).empty());
        QVERIFY(encodeEs519xxDoubledPacket(show).empty());
    }
    // Only the doubled packet is checked for hertz, since the long form encodes it and has its own
    // row in encoderRoundTrip_data().
    show.mode = Mode::Hertz; // the short form counts from kilohertz up
    QVERIFY(encodeEs519xxDoubledPacket(show).empty());
}

// Provides main() without a GUI, so the tests run with no display. The moc output is included
// below because the test class lives in this source file.
QTEST_GUILESS_MAIN(TestEs519xxFamily)
#include "tst_es519xx_family.moc"
