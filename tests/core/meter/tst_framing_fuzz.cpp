// Seeded random streams through the framing state machine: random bytes,
// mutated valid streams and short reads never break it, and whatever it
// accepts is a well-formed frame.

#include "core/meter/frame_assembler.h"
#include "core/meter/meter_display.h"

#include <QtTest>

#include <random>

namespace {

struct FeedResult {
    int accepted = 0;
    int rejected = 0;
    bool wellFormed = true;
};

// Feeds bytes as a port would deliver them: each read returns between 0 and the
// bytes asked for (time-outs make short reads).
FeedResult feed(FrameAssembler& assembler, const std::vector<std::uint8_t>& bytes,
                std::mt19937& rng, bool shortReads)
{
    FeedResult result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t wanted = assembler.bytesWanted();
        if (wanted < 1 || wanted > 14 || assembler.bytesAssembled() > 13)
            result.wellFormed = false;
        std::size_t n = std::min(wanted, bytes.size() - pos);
        if (shortReads && n > 1)
            n = std::uniform_int_distribution<std::size_t>(0, n)(rng);
        std::copy_n(bytes.begin() + std::ptrdiff_t(pos), n, assembler.writePosition());
        pos += n;
        switch (assembler.commit(n)) {
        case FrameAssembler::Outcome::Accepted:
            ++result.accepted;
            for (int i = 0; i < 14; ++i) {
                if ((assembler.frame()[std::size_t(i)] >> 4) != i + 1)
                    result.wellFormed = false;
            }
            break;
        case FrameAssembler::Outcome::Rejected:
            ++result.rejected;
            break;
        case FrameAssembler::Outcome::Pending:
            break;
        }
    }
    return result;
}

std::vector<std::uint8_t> validStream(std::mt19937& rng, int frames)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        MeterDisplay d =
            displayForValue(std::uniform_int_distribution<int>(-9999, 9999)(rng) / 100.0, 2);
        d.annunciators = std::uniform_int_distribution<std::uint32_t>(0, (1u << 22) - 1)(rng);
        const ReadingFrame f = encodeDisplay(d);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

} // namespace

class TestFramingFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomBytes();
    void mutatedValidStreams();
    void cleanStreamWithNoiseBetweenFrames();
};

void TestFramingFuzz::randomBytes()
{
    std::mt19937 rng(20141205);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(4096);
        for (auto& b : bytes)
            b = std::uint8_t(rng());
        FrameAssembler assembler;
        const FeedResult r = feed(assembler, bytes, rng, round % 2 == 1);
        QVERIFY(r.wellFormed);
    }
}

void TestFramingFuzz::mutatedValidStreams()
{
    std::mt19937 rng(314159);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> bytes = validStream(rng, 50);
        const int mutations = std::uniform_int_distribution<int>(1, 20)(rng);
        for (int m = 0; m < mutations; ++m) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
            switch (rng() % 4) {
            case 0:
                bytes[at] = std::uint8_t(rng());
                break; // corrupt
            case 1:
                bytes.erase(bytes.begin() + std::ptrdiff_t(at));
                break; // drop
            case 2:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                break;
            case 3:
                bytes[at] ^= std::uint8_t(1u << (rng() % 8));
                break; // bit flip
            }
            if (bytes.empty())
                break;
        }
        FrameAssembler assembler;
        const FeedResult r = feed(assembler, bytes, rng, round % 3 == 0);
        QVERIFY(r.wellFormed);
        QVERIFY(r.accepted <= 50 + mutations);
    }
}

void TestFramingFuzz::cleanStreamWithNoiseBetweenFrames()
{
    // Noise without a position-1 byte between whole frames costs no frame,
    // however the reads are cut.
    std::mt19937 rng(2718);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::uint8_t> bytes;
        const int frames = 40;
        const std::vector<std::uint8_t> clean = validStream(rng, frames);
        for (int i = 0; i < frames; ++i) {
            const int noise = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int n = 0; n < noise; ++n) {
                std::uint8_t b;
                do {
                    b = std::uint8_t(rng());
                } while ((b & 0xF0) == 0x10);
                bytes.push_back(b);
            }
            bytes.insert(bytes.end(), clean.begin() + 14 * i, clean.begin() + 14 * (i + 1));
        }
        FrameAssembler assembler;
        const FeedResult r = feed(assembler, bytes, rng, true);
        QVERIFY(r.wellFormed);
        QCOMPARE(r.accepted, frames);
        QCOMPARE(r.rejected, 0);
    }
}

QTEST_GUILESS_MAIN(TestFramingFuzz)
#include "tst_framing_fuzz.moc"
