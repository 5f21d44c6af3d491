// Telling a family from the bytes heard at one speed: two readings in a row,
// from one family only; dropped bytes, damaged frames and framing errors break a
// run; a 15-byte look-alike is no 14-byte frame; families of other speeds and
// polled ones are never candidates; the way bytes are batched changes nothing.

#include "core/meter/meter_display.h"
#include "core/meter/protocol_listener.h"
#include "core/meter/reading_frame.h"
#include "core/ports/marked_line_decoder.h"

#include <QtTest>

#include <algorithm>
#include <array>

namespace {

const ReadingFrame Volts =
    encodeDisplay(displayForValue(1.234, 3).with(Annunciator::Volt).with(Annunciator::DC));
const ReadingFrame Ohms = encodeDisplay(displayForValue(100.4, 1).with(Annunciator::Ohm));

const ProtocolFamily& fs9721()
{
    return protocolFamily(Protocol::Fs9721);
}

// A 15-byte family whose bytes carry positions 1..15: its first 14 bytes are a
// 14-byte frame, the look-alike the 14-byte family must refuse.
ScanResult scan15(std::span<const std::uint8_t> bytes)
{
    const std::size_t seen = std::min<std::size_t>(bytes.size(), 15);
    for (std::size_t i = 0; i < seen; ++i) {
        if (positionOf(bytes[i]) != int(i + 1))
            return {FrameScan::NoFrameHere};
    }
    return seen < 15 ? ScanResult{FrameScan::NeedMore} : ScanResult{FrameScan::Frame, 15};
}
std::optional<MeterReading> read15(std::span<const std::uint8_t> frame)
{
    return MeterReading{double(frame[14] & 0x0F), 0, Mode::DcVolt};
}

// Three bytes: FF, 'A', a digit; a real FF reaches a marking listener as FF FF.
ScanResult scanMarked(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t head[2] = {0xFF, 'A'};
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 2); ++i) {
        if (bytes[i] != head[i])
            return {FrameScan::NoFrameHere};
    }
    return bytes.size() < 3 ? ScanResult{FrameScan::NeedMore} : ScanResult{FrameScan::Frame, 3};
}
std::optional<MeterReading> readMarked(std::span<const std::uint8_t> frame)
{
    if (frame[2] < '0' || frame[2] > '9')
        return std::nullopt;
    return MeterReading{double(frame[2] - '0'), 0, Mode::DcVolt};
}

LcdDisplay noDisplay(std::span<const std::uint8_t>)
{
    return {};
}

constexpr std::array<std::int32_t, 1> At2400{2400};
constexpr std::array<std::int32_t, 1> At19200{19200};

ProtocolFamily like(const ProtocolFamily& base, Protocol id, std::string_view name)
{
    ProtocolFamily f = base;
    f.id = id;
    f.name = name;
    return f;
}

// Test-local families; the ids only need to differ from each other.
const ProtocolFamily Look15{Protocol::Dtm0660,
                            "look15",
                            "",
                            {},
                            At2400,
                            15,
                            4,
                            false,
                            {},
                            {},
                            std::chrono::milliseconds(1000),
                            scan15,
                            read15,
                            noDisplay};
const ProtocolFamily Twin = like(fs9721(), Protocol::Fs9922, "twin");
const ProtocolFamily Fast = [] {
    ProtocolFamily f = like(fs9721(), Protocol::Es519xx, "fast");
    f.bauds = At19200;
    return f;
}();
const ProtocolFamily Polled = [] {
    ProtocolFamily f = like(fs9721(), Protocol::Ascii14Polled, "polled");
    f.hostSends = true;
    return f;
}();
const ProtocolFamily Marked{Protocol::Ascii11,
                            "marked",
                            "",
                            {},
                            At2400,
                            3,
                            4,
                            false,
                            {},
                            {},
                            std::chrono::milliseconds(1000),
                            scanMarked,
                            readMarked,
                            noDisplay};

std::vector<const ProtocolFamily*> familiesNamed(const QString& names)
{
    std::vector<const ProtocolFamily*> families;
    for (const QString& name : names.split(QLatin1Char(' '))) {
        for (const ProtocolFamily* f : {&fs9721(), &Look15, &Twin, &Fast, &Polled, &Marked}) {
            if (name == QLatin1String(f->name.data(), qsizetype(f->name.size())))
                families.push_back(f);
        }
    }
    return families;
}

QByteArray bytes(const ReadingFrame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

QByteArray look15(std::uint8_t last)
{
    return bytes(Volts) + char(0xF0 | last);
}

const QByteArray ErrorMark("\xFF\x00\x5A", 3);

// What a listening port does with the bytes of a marking line (FF 00 c: a
// damaged character, FF FF: a real FF): the whole characters go to the listener,
// which is told where a damaged one broke the stream.
void hear(ProtocolListener& listener, MarkedLineDecoder& line, std::span<const std::uint8_t> raw)
{
    std::array<std::uint8_t, 64> good{};
    while (!raw.empty()) {
        const MarkedLineDecoder::Step step = line.decode(raw, good);
        listener.push(std::span(good.data(), step.written));
        if (step.damaged)
            listener.takeDamaged();
        raw = raw.subspan(step.consumed);
    }
}

QString nameOf(const std::optional<Protocol>& decided,
               const std::vector<const ProtocolFamily*>& families)
{
    if (!decided)
        return {};
    for (const ProtocolFamily* f : families) {
        if (f->id == *decided)
            return QString::fromLatin1(f->name.data(), qsizetype(f->name.size()));
    }
    return QStringLiteral("?");
}

} // namespace

class TestProtocolListener : public QObject {
    Q_OBJECT

private slots:
    void decides_data();
    void decides();
    void candidatesAreTheStreamingFamiliesOfTheSpeed_data();
    void candidatesAreTheStreamingFamiliesOfTheSpeed();
    void countsCharactersAndErrorMarks();
};

void TestProtocolListener::decides_data()
{
    QTest::addColumn<QString>("families");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("decided"); // "" for none
    QTest::addColumn<double>("value");    // of the deciding frame

    const QByteArray v = bytes(Volts);
    const QByteArray o = bytes(Ohms);
    ReadingFrame damagedFrame = Volts;
    damagedFrame[2] |= 0x2; // a middle bar on the leading 1: no digit
    const QByteArray damaged = bytes(damagedFrame);

    QTest::newRow("two frames in a row") << "fs9721" << v + o << "fs9721" << 100.4;
    QTest::newRow("one frame is not enough") << "fs9721" << v << "" << 0.0;
    QTest::newRow("joined mid-frame, then two whole")
        << "fs9721" << v.right(5) + v + o << "fs9721" << 100.4;
    QTest::newRow("a byte lost between two frames") << "fs9721" << v + '\x00' + o << "" << 0.0;
    QTest::newRow("a byte lost, then two in a row")
        << "fs9721" << v + '\x00' + o + v << "fs9721" << 1.234;
    QTest::newRow("a frame lost a byte: no run across it")
        << "fs9721" << v + o.left(13) + v << "" << 0.0;
    QTest::newRow("a framing error between two frames")
        << "fs9721" << v + ErrorMark + o << "" << 0.0;
    QTest::newRow("a framing error inside a frame")
        << "fs9721" << v + o.left(6) + ErrorMark + o.mid(6) + v << "" << 0.0;
    QTest::newRow("a framing error, then two in a row")
        << "fs9721" << v + ErrorMark + o + v << "fs9721" << 1.234;
    QTest::newRow("a damaged frame breaks the run") << "fs9721" << v + damaged + o << "" << 0.0;
    QTest::newRow("the look-alike is its own family, not the 14-byte one")
        << "fs9721 look15" << look15(3) + look15(4) << "look15" << 4.0;
    QTest::newRow("the look-alike never makes a 14-byte run")
        << "fs9721" << look15(3) + look15(4) + look15(5) + look15(6) << "" << 0.0;
    QTest::newRow("14-byte frames are no look-alike's")
        << "fs9721 look15" << v + o + v << "fs9721" << 100.4;
    QTest::newRow("two families read the same frames: no decision")
        << "fs9721 twin" << v + o + v + o << "" << 0.0;
    QTest::newRow("a family of another speed is not listened for")
        << "fs9721 fast" << v + o << "fs9721" << 100.4;
    QTest::newRow("a polled family is never guessed") << "polled" << v + o + v << "" << 0.0;
    QTest::newRow("a real FF arrives doubled") << "marked"
                                               << QByteArray("\xFF\xFF"
                                                             "A5"
                                                             "\xFF\xFF"
                                                             "A6",
                                                             8)
                                               << "marked" << 6.0;
    QTest::newRow("FF 00 c is a character in error, not an FF") << "marked"
                                                                << QByteArray("\xFF\xFF"
                                                                              "A5"
                                                                              "\xFF\x00\xFF"
                                                                              "A"
                                                                              "\xFF\xFF"
                                                                              "A6",
                                                                              11)
                                                                << "" << 0.0;
}

void TestProtocolListener::decides()
{
    QFETCH(QString, families);
    QFETCH(QByteArray, stream);
    QFETCH(QString, decided);
    QFETCH(double, value);
    const std::vector<const ProtocolFamily*> listened = familiesNamed(families);
    QCOMPARE(qsizetype(listened.size()), families.split(QLatin1Char(' ')).size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.constData());
    const std::size_t size = std::size_t(stream.size());

    // However the line batches the bytes, the answer is the same.
    for (const std::size_t chunk : {size, std::size_t(1), std::size_t(5), std::size_t(14)}) {
        ProtocolListener listener(2400, listened);
        MarkedLineDecoder line;
        for (std::size_t at = 0; at < size; at += chunk)
            hear(listener, line, {data + at, std::min(chunk, size - at)});
        QCOMPARE(nameOf(listener.decided(), listened), decided);
        if (!decided.isEmpty())
            QCOMPARE(listener.reading().value, value);
    }
}

void TestProtocolListener::candidatesAreTheStreamingFamiliesOfTheSpeed_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("candidates");
    QTest::newRow("2400") << 2400 << "fs9721 look15 twin marked";
    QTest::newRow("19200") << 19200 << "fast";
    QTest::newRow("a speed nobody sends at") << 9600 << "";
}

void TestProtocolListener::candidatesAreTheStreamingFamiliesOfTheSpeed()
{
    QFETCH(int, baud);
    QFETCH(QString, candidates);
    const auto all = familiesNamed(QStringLiteral("fs9721 look15 twin fast polled marked"));
    QStringList names;
    for (const Protocol id : ProtocolListener(baud, all).candidates())
        names << nameOf(id, all);
    QCOMPARE(names.join(QLatin1Char(' ')), candidates);
}

void TestProtocolListener::countsCharactersAndErrorMarks()
{
    ProtocolListener listener(2400, familiesNamed(QStringLiteral("fs9721")));
    QVERIFY(!listener.heardBytes());
    const QByteArray stream = ErrorMark + "\xFF\xFF" + ErrorMark + "ab";
    MarkedLineDecoder line;
    hear(listener, line,
         {reinterpret_cast<const std::uint8_t*>(stream.constData()), std::size_t(stream.size())});
    QVERIFY(listener.heardBytes());
    QCOMPARE(listener.errorMarks(), std::size_t(2));
    QVERIFY(!listener.decided());
    QVERIFY(!listener.ambiguous());
}

QTEST_GUILESS_MAIN(TestProtocolListener)
#include "tst_protocol_listener.moc"
