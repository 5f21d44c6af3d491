// Frames decoded a second, family by family, on one core: a family's read() of
// whole frames, and its framer finding them in a stream with noise between.
// Goal: at least 1,000,000 frames a second for each. The frames are the demo
// meter's, in each family's layout.
//
//   bench_family_decode [MILLION_FRAMES]   (default 4)

#include "core/meter/family_framer.h"
#include "core/meter/protocol_family.h"
#include "link/demo_meter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::vector<std::uint8_t>> demoFrames(Protocol protocol)
{
    std::vector<std::vector<std::uint8_t>> frames;
    const MeterSimulator::StepSource source = demoScenario(protocol);
    for (int i = 0; i < 1024; ++i) {
        std::vector<std::uint8_t> bytes = source()->bytes;
        if (bytes.empty())
            return {};
        frames.push_back(std::move(bytes));
    }
    return frames;
}

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long millions = argc > 1 ? std::max(1L, std::atol(argv[1])) : 4;
    const std::size_t count = std::size_t(millions) * 1000000;
    std::printf("%-16s %16s %16s\n", "family", "read frames/s", "framed frames/s");
    for (const ProtocolFamily* family : protocolFamilies()) {
        const auto frames = demoFrames(family->id);
        if (frames.empty()) {
            std::printf("%-16.*s %16s\n", int(family->name.size()), family->name.data(),
                        "(no frames yet)");
            continue;
        }
        std::size_t readings = 0;
        double checksum = 0;
        auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            if (const auto r = family->read(frames[i & 1023])) {
                ++readings;
                checksum += r->value;
            }
        }
        const double readRate = double(count) / seconds(start);

        // A stream of a quarter of the frames, each followed by 0..3 bytes of noise.
        std::mt19937 rng(11);
        std::vector<std::uint8_t> stream;
        const std::size_t framedCount = count / 4;
        for (std::size_t i = 0; i < framedCount; ++i) {
            const auto& f = frames[i & 1023];
            stream.insert(stream.end(), f.begin(), f.end());
            for (unsigned n = rng() % 4; n > 0; --n)
                stream.push_back(std::uint8_t(rng() & 0x0F)); // position 0: begins no frame
        }
        FamilyFramer framer(*family);
        std::size_t framed = 0;
        start = Clock::now();
        framer.push(stream, [&](std::span<const std::uint8_t> frame) {
            if (family->read(frame))
                ++framed;
        });
        const double framedRate = double(framed) / seconds(start);
        std::printf("%-16.*s %16.0f %16.0f%s\n", int(family->name.size()), family->name.data(),
                    readRate, framedRate,
                    readRate >= 1e6 && framedRate >= 1e6 ? "" : "   below 1,000,000/s");
        if (readings == 0 || checksum != checksum)
            std::printf("  (no reading decoded)\n");
    }
    return 0;
}
