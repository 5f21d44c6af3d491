// Decode and framing throughput.

#include "core/meter/frame_assembler.h"
#include "core/meter/frame_decoder.h"
#include "core/meter/meter_display.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<ReadingFrame> sampleFrames()
{
    std::vector<ReadingFrame> frames;
    std::mt19937 rng(7);
    for (int i = 0; i < 1024; ++i) {
        MeterDisplay d =
            displayForValue(std::uniform_int_distribution<int>(-9999, 9999)(rng) / 100.0, 2);
        d.annunciators = std::uniform_int_distribution<std::uint32_t>(0, (1u << 22) - 1)(rng);
        frames.push_back(encodeDisplay(d));
    }
    return frames;
}

void BM_DecodeFrame(benchmark::State& state)
{
    const auto frames = sampleFrames();
    std::size_t i = 0;
    MeterReading reading;
    for (auto _ : state) {
        ReadingFrame frame = frames[i++ & 1023];
        if (checkFrameAndClearDegrees(frame)) {
            decodeDigits(frame, reading);
            classifyMode(frame, reading);
        }
        benchmark::DoNotOptimize(reading);
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrame);

// 100 MB of whole frames mixed with noise, fed as a port with everything waiting.
void BM_FramingStream(benchmark::State& state)
{
    const auto frames = sampleFrames();
    std::mt19937 rng(11);
    std::vector<std::uint8_t> stream;
    const std::size_t size = 100u * 1024 * 1024;
    stream.reserve(size + 64);
    std::size_t k = 0;
    while (stream.size() < size) {
        const auto& f = frames[k++ & 1023];
        stream.insert(stream.end(), f.begin(), f.end());
        const int noise = int(rng() % 8);
        for (int n = 0; n < noise; ++n)
            stream.push_back(std::uint8_t(rng()));
    }
    std::size_t accepted = 0;
    for (auto _ : state) {
        FrameAssembler assembler;
        assembleFrames(assembler, std::span<const std::uint8_t>(stream),
                       [&](const ReadingFrame&) { ++accepted; });
    }
    benchmark::DoNotOptimize(accepted);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_FramingStream)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
