// The frame assembler against the 15-byte look-alike: its frames never become
// readings, however the bytes arrive, and a stream of our own frames is not
// harmed by the rules that keep them out.

#include "core/meter/frame_assembler.h"
#include "frame_test_util.h"
#include "link/encoders/simulated_show.h"

#include <QtTest>

#include <random>

namespace {

enum class Feed { OneBuffer, ByteByByte, RandomChunks };

struct Result {
    int accepted = 0;
    int rejected = 0;
    int readings = 0;
};

// Feeds `bytes` as the reader would get them: all waiting at once, one byte a
// read, or in reads of random sizes.
Result feed(FrameAssembler& assembler, const std::vector<std::uint8_t>& bytes, Feed how,
            std::uint32_t seed = 1)
{
    Result result;
    auto onFrame = [&](const ReadingFrame& frame) {
        ++result.accepted;
        if (readingFromFrame(frame))
            ++result.readings;
    };
    const std::span<const std::uint8_t> all(bytes);
    switch (how) {
    case Feed::OneBuffer:
        assembleFrames(assembler, all, onFrame);
        break;
    case Feed::ByteByByte:
        for (const std::uint8_t b : bytes) {
            *assembler.writePosition() = b;
            switch (assembler.commit(1)) {
            case FrameAssembler::Outcome::Accepted:
                onFrame(assembler.frame());
                break;
            case FrameAssembler::Outcome::Rejected:
                ++result.rejected;
                break;
            case FrameAssembler::Outcome::Pending:
                break;
            }
        }
        break;
    case Feed::RandomChunks: {
        std::mt19937 rng(seed);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(bytes.size() - at, std::size_t(rng() % 20 + 1));
            assembleFrames(assembler, all.subspan(at, n), onFrame);
            at += n;
        }
        break;
    }
    }
    return result;
}

std::vector<std::uint8_t> lookAlikeStream(std::size_t skip = 0)
{
    const SimulatedShow shows[] = {
        {1.234, 3, Mode::DcVolt},
        {-0.5, 3, Mode::DcVolt},
        {0.0, 0, Mode::Ohm, true},
        {50.0, 1, Mode::Hertz},
        {23.0, 0, Mode::Celsius},
        {0.0, 3, Mode::DcVolt},
        {8.888, 3, Mode::DcVolt},
        {3.333, 3, Mode::DcVolt},
        {-3.8, 1, Mode::AcVolt},
        {88.38, 2, Mode::Kiloohm},
        {-833.3, 1, Mode::DcMillivolt, false, false, true},
    };
    std::vector<std::uint8_t> stream;
    for (int round = 0; round < 3; ++round) {
        for (const SimulatedShow& show : shows) {
            const std::vector<std::uint8_t> frame = encodeDtm0660Frame(show);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
    }
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(skip));
    return stream;
}

std::vector<std::uint8_t> repeated(const char* hex, int times)
{
    const std::vector<std::uint8_t> frame = bytesFromHex(hex);
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < times; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// 1.234 V DC in our frames; the same with the look-alike's every digit blank, which
// our decoder would read as an overload.
const char* const OurFrame = "13 20 35 4D 5B 61 7F 82 97 A0 B0 C1 D4 E0";
const char* const BlankLookAlike = "1E 20 30 40 50 60 70 80 90 A0 B0 C0 D2 E0 F0";

} // namespace

Q_DECLARE_METATYPE(Feed)

class TestFrameAssembler : public QObject {
    Q_OBJECT

private slots:
    void lookAlikeNeverGivesAReading_data();
    void lookAlikeNeverGivesAReading();
    void lookAlikeInOneBufferGivesNoFrame();
    void waryAfterTheLookAlikesRhythmUntilFourteenByteFramesFollow();
    void waryRejectsLookAlikeFramesOurDecoderCouldRead();
    void oneFifteenByteAfterOurFrame_data();
    void oneFifteenByteAfterOurFrame();
    void resetForgetsTheLookAlike();
};

void TestFrameAssembler::lookAlikeNeverGivesAReading_data()
{
    QTest::addColumn<Feed>("how");
    QTest::addColumn<int>("skip");

    for (const int skip : {0, 1, 7, 14}) {
        const QByteArray from = skip == 0 ? QByteArray("from its first frame")
                                          : "from byte " + QByteArray::number(skip + 1);
        QTest::newRow("one buffer, " + from) << Feed::OneBuffer << skip;
        QTest::newRow("byte by byte, " + from) << Feed::ByteByByte << skip;
        QTest::newRow("random chunks, " + from) << Feed::RandomChunks << skip;
    }
}

void TestFrameAssembler::lookAlikeNeverGivesAReading()
{
    QFETCH(Feed, how);
    QFETCH(int, skip);

    const std::vector<std::uint8_t> stream = lookAlikeStream(std::size_t(skip));
    for (std::uint32_t seed = 1; seed <= (how == Feed::RandomChunks ? 50u : 1u); ++seed) {
        FrameAssembler assembler;
        const Result r = feed(assembler, stream, how, seed);
        QCOMPARE(r.readings, 0);
        // Whatever passed before the rhythm showed, the rest is kept out.
        QVERIFY2(r.accepted <= 2, qPrintable(QString::number(r.accepted)));
        QVERIFY(assembler.wary());
    }
}

void TestFrameAssembler::lookAlikeInOneBufferGivesNoFrame()
{
    // Each frame's 15th byte is in the same read: not one frame gets through.
    FrameAssembler assembler;
    QCOMPARE(feed(assembler, lookAlikeStream(), Feed::OneBuffer).accepted, 0);
}

void TestFrameAssembler::waryAfterTheLookAlikesRhythmUntilFourteenByteFramesFollow()
{
    FrameAssembler assembler;
    // A byte at a time, the 15th byte comes after the frame is taken: the first
    // frame passes (its digits are no number of ours), the rhythm shows at the
    // second's first byte, and from there on every frame is rejected.
    Result r = feed(assembler, lookAlikeStream(), Feed::ByteByByte);
    QCOMPARE(r.accepted, 1);
    QCOMPARE(r.rejected, 3 * 11 - 1);
    QVERIFY(assembler.wary());

    // Our meter again: its first frame is still rejected; once a frame is
    // followed at once by the next frame's first byte, frames come through.
    r = feed(assembler, repeated(OurFrame, 5), Feed::ByteByByte);
    QCOMPARE(r.rejected, 1);
    QCOMPARE(r.accepted, 4);
    QCOMPARE(r.readings, 4);
    QVERIFY(!assembler.wary());
}

void TestFrameAssembler::waryRejectsLookAlikeFramesOurDecoderCouldRead()
{
    // Blank digits read as an overload here: only the rhythm seen before keeps
    // these frames out.
    std::vector<std::uint8_t> stream = encodeDtm0660Frame({1.234, 3, Mode::DcVolt});
    const std::vector<std::uint8_t> blanks = repeated(BlankLookAlike, 4);
    stream.insert(stream.end(), blanks.begin(), blanks.end());

    FrameAssembler assembler;
    const Result r = feed(assembler, stream, Feed::ByteByByte);
    QCOMPARE(r.readings, 0);
    QCOMPARE(r.rejected, 4);
}

void TestFrameAssembler::oneFifteenByteAfterOurFrame_data()
{
    QTest::addColumn<Feed>("how");
    QTest::addColumn<int>("accepted");

    // In one read, the frame the stray byte follows looks like a look-alike's and
    // is rejected; read a byte at a time, nothing is lost: our frames' digits
    // are readable, so no rhythm is taken from them.
    QTest::newRow("one buffer") << Feed::OneBuffer << 3;
    QTest::newRow("byte by byte") << Feed::ByteByByte << 4;
}

void TestFrameAssembler::oneFifteenByteAfterOurFrame()
{
    QFETCH(Feed, how);
    QFETCH(int, accepted);

    std::vector<std::uint8_t> stream = repeated(OurFrame, 2);
    stream.push_back(0xF6);
    const std::vector<std::uint8_t> more = repeated(OurFrame, 2);
    stream.insert(stream.end(), more.begin(), more.end());

    FrameAssembler assembler;
    const Result r = feed(assembler, stream, how);
    QCOMPARE(r.accepted, accepted);
    QCOMPARE(r.readings, accepted);
    QVERIFY(!assembler.wary());
}

void TestFrameAssembler::resetForgetsTheLookAlike()
{
    FrameAssembler assembler;
    feed(assembler, lookAlikeStream(), Feed::ByteByByte);
    QVERIFY(assembler.wary());
    assembler.reset(); // a new line, or a silence: what came before says nothing now
    QVERIFY(!assembler.wary());
    QCOMPARE(feed(assembler, repeated(OurFrame, 1), Feed::ByteByByte).accepted, 1);
}

QTEST_GUILESS_MAIN(TestFrameAssembler)
#include "tst_frame_assembler.moc"
