// Naming a meter's family by listening, against the simulated meter of each
// family on a pseudo-terminal: each streaming family at its speed within the
// listening time, a meter at a speed no family of it sends at heard as garbage,
// the 15-byte look-alike and the close 11-byte pair told apart, a polled meter
// never asked and so never guessed, and silence at both speeds. The simulated
// meter itself: its pace follows its speed.

#include "core/meter/meter_display.h"
#include "link/demo_meter.h"
#include "link/encoders/simulated_show.h"
#include "link/meter_simulator.h"
#include "link/port_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <atomic>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Protocol)

namespace {

const ReadingFrame Volts =
    encodeDisplay(displayForValue(1.234, 3).with(Annunciator::Volt).with(Annunciator::DC));

// Whether the family's simulated meter sends the demo yet.
bool demoSends(Protocol protocol)
{
    return !demoScenario(protocol)()->bytes.empty();
}

ProbeResult listenOn(const MeterSimulator& meter,
                     std::span<const ListenStep> plan = FinderListenPlan)
{
    return listenForMeters({QString::fromStdString(meter.portPath())}, nullptr, plan).front();
}

// A recording's packets (each ending in CR LF, parity bit and all), played over
// and over: `pairGap` after the first of two packets sent together, `gap` after
// every other.
MeterSimulator::StepSource recording(const QByteArray& bytes, std::chrono::milliseconds gap,
                                     bool doubled)
{
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::uint8_t> packet;
    for (const char c : bytes) {
        packet.push_back(std::uint8_t(c));
        if ((std::uint8_t(c) & 0x7F) == '\n') {
            packets.push_back(packet);
            packet.clear();
        }
    }
    auto played = std::make_shared<std::size_t>(0);
    return [packets, played, gap, doubled]() -> std::optional<MeterSimulator::Step> {
        const std::size_t i = (*played)++;
        const bool firstOfPair = doubled && i % 2 == 0;
        return MeterSimulator::Step{packets[i % packets.size()], firstOfPair ? 0ms : gap};
    };
}

QByteArray capture(const char* name)
{
    QFile file(QStringLiteral(ORVEX_CAPTURES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProtocolFinder : public QObject {
    Q_OBJECT

private slots:
    void namesEachStreamingFamilyAtItsSpeed_data();
    void namesEachStreamingFamilyAtItsSpeed();
    void meterAtAnotherSpeedIsGarbage_data();
    void meterAtAnotherSpeedIsGarbage();
    void lookAlikeIsItsOwnFamily();
    void closePairToldApartAt2400_data();
    void closePairToldApartAt2400();
    void polledMeterIsNeverAskedNorGuessed();
    void silenceListensAtBothSpeeds();
    void findProtocolOnOnePort();
    void paceFollowsTheSpeed_data();
    void paceFollowsTheSpeed();
};

void TestProtocolFinder::namesEachStreamingFamilyAtItsSpeed_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<int>("baud");
    for (const ProtocolFamily* family : protocolFamilies()) {
        if (family->hostSends)
            continue;
        for (const std::int32_t baud : family->bauds)
            QTest::addRow("%s at %d", family->name.data(), int(baud)) << family->id << int(baud);
    }
}

void TestProtocolFinder::namesEachStreamingFamilyAtItsSpeed()
{
    QFETCH(Protocol, protocol);
    QFETCH(int, baud);
    if (!demoSends(protocol))
        QFAIL("the family's simulated meter sends nothing");
    MeterSimulator meter(protocol, baud);
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(demoScenario(protocol, baud));

    QElapsedTimer clock;
    clock.start();
    const ProbeResult result = listenOn(meter);
    QCOMPARE(result.outcome, ProbeResult::Outcome::MeterFound);
    QCOMPARE(protocolName(result.protocol), protocolName(protocol));
    LineSettings expected = protocolFamily(protocol).line;
    expected.baud = meter.baud();
    QCOMPARE(lineShapeText(result.line), lineShapeText(expected));
    // Named within the listening, not at its end for want of anything better.
    QVERIFY2(clock.elapsed() < 2900, qPrintable(QString::number(clock.elapsed())));
}

void TestProtocolFinder::meterAtAnotherSpeedIsGarbage_data()
{
    QTest::addColumn<int>("meterBaud");
    QTest::addColumn<int>("listenBaud");
    QTest::newRow("a 19200 meter heard at 2400") << 19200 << 2400;
    QTest::newRow("a 2400 meter heard at 19200") << 2400 << 19200;
    QTest::newRow("a 9600 meter heard at both") << 9600 << 0;
}

// The 14-byte family at a speed other than the listener's: bytes arrive, none
// of them a frame, and nothing is named.
void TestProtocolFinder::meterAtAnotherSpeedIsGarbage()
{
    QFETCH(int, meterBaud);
    QFETCH(int, listenBaud);
    MeterSimulator meter(Protocol::Fs9721, meterBaud);
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(PlayScript().repeat(Volts, 40, 50ms).source());
    const std::array<ListenStep, 1> one{{{listenBaud, 1500ms}}};
    const ProbeResult result =
        listenBaud == 0 ? listenOn(meter) : listenOn(meter, std::span<const ListenStep>(one));
    QCOMPARE(result.outcome, ProbeResult::Outcome::NoFrame);
}

void TestProtocolFinder::lookAlikeIsItsOwnFamily()
{
    if (!demoSends(Protocol::Dtm0660))
        QFAIL("the 15-byte family's simulated meter sends nothing");
    SimulatedShow show;
    show.value = 1.234;
    show.decimals = 3;
    MeterSimulator meter(Protocol::Dtm0660);
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(PlayScript().repeat(encodeFamilyFrame(Protocol::Dtm0660, show), 20).source());
    const ProbeResult result = listenOn(meter);
    QCOMPARE(result.outcome, ProbeResult::Outcome::MeterFound);
    QCOMPARE(protocolName(result.protocol), QStringLiteral("dtm0660"));
    QCOMPARE(result.reading.value, 1.234);
    QCOMPARE(result.reading.mode, Mode::DcVolt);
}

// Two 11-byte 7O1 shapes at 2400, played from recordings of real meters.
void TestProtocolFinder::closePairToldApartAt2400_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("doubled");
    QTest::newRow("es519xx, 11 bytes sent twice")
        << "capture-es519xx11-mohm-pairs.bin" << Protocol::Es519xx << 700 << true;
    QTest::newRow("ascii11, five digits")
        << "capture-ascii11-dcv-poweron.bin" << Protocol::Ascii11 << 780 << false;
}

void TestProtocolFinder::closePairToldApartAt2400()
{
    QFETCH(QString, file);
    QFETCH(Protocol, protocol);
    QFETCH(int, gap);
    QFETCH(bool, doubled);
    const QByteArray bytes = capture(file.toLatin1().constData());
    if (bytes.isEmpty())
        QFAIL("the recording is not among the fixtures");
    if (std::ranges::find(protocolFamily(protocol).bauds, 2400) ==
        protocolFamily(protocol).bauds.end())
        QFAIL("the family does not send at 2400");
    MeterSimulator meter(protocol, 2400);
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(recording(bytes, std::chrono::milliseconds(gap), doubled));
    const ProbeResult result = listenOn(meter);
    QCOMPARE(result.outcome, ProbeResult::Outcome::MeterFound);
    QCOMPARE(protocolName(result.protocol), protocolName(protocol));
    QCOMPARE(result.line.baud, 2400);
}

void TestProtocolFinder::polledMeterIsNeverAskedNorGuessed()
{
    const ProtocolFamily& polled = protocolFamily(Protocol::Ascii14Polled);
    if (!polled.hostSends)
        QFAIL("the polled family does not ask");
    MeterSimulator meter(Protocol::Ascii14Polled);
    std::error_code error;
    QVERIFY(meter.open(error));
    std::atomic<int> answers{0};
    meter.start(demoScenario(Protocol::Ascii14Polled),
                [&](std::chrono::steady_clock::time_point) { ++answers; });
    const ProbeResult result = listenOn(meter);
    QCOMPARE(result.outcome, ProbeResult::Outcome::Silent);
    QCOMPARE(answers.load(), 0); // never asked, so it never answered
}

void TestProtocolFinder::silenceListensAtBothSpeeds()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    QElapsedTimer clock;
    clock.start();
    const ProbeResult result = listenOn(meter);
    QCOMPARE(result.outcome, ProbeResult::Outcome::Silent);
    QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed())));
}

void TestProtocolFinder::findProtocolOnOnePort()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(demoScenario(Protocol::Fs9721));
    const std::optional<FoundProtocol> found = findProtocol(meter.portPath(), nullptr, error);
    QVERIFY(found);
    QVERIFY(!error);
    QCOMPARE(found->protocol, Protocol::Fs9721);
    QCOMPARE(lineShapeText(found->line), QStringLiteral("2400 8N1"));
    QCOMPARE(found->reading.mode, Mode::DcVolt);

    QVERIFY(!findProtocol("/dev/ttyUSB_not_there", nullptr, error));
    QCOMPARE(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

void TestProtocolFinder::paceFollowsTheSpeed_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("micros");
    QTest::newRow("2400: 4.17 ms a character") << 2400 << 4166;
    QTest::newRow("19200: 0.52 ms a character") << 19200 << 520;
}

// Played on the line, 96 characters take their time: 0.4 s at 2400, 50 ms at 19200.
void TestProtocolFinder::paceFollowsTheSpeed()
{
    QFETCH(int, baud);
    QFETCH(int, micros);
    MeterSimulator meter(Protocol::Fs9721, baud);
    QCOMPARE(int(meter.byteTime().count()), micros);
    std::error_code error;
    QVERIFY(meter.open(error));
    QElapsedTimer clock;
    clock.start();
    meter.start(PlayScript().bytes(std::vector<std::uint8_t>(96, 0x55)).source());
    QVERIFY(meter.waitUntilFinished(10s));
    const qint64 took = clock.elapsed();
    const qint64 expected = qint64(micros) * 96 / 1000;
    QVERIFY2(took >= expected - 5 && took < expected + 1000, qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(TestProtocolFinder)
#include "tst_protocol_finder.moc"
