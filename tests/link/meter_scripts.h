#pragma once

// What the tests' simulated meters play: frames for readings, and endless
// performances of them, a frame every 250 ms as a real meter sends them.

#include "core/meter/meter_display.h"
#include "link/meter_simulator.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <vector>

// The frame a meter sends while it shows `value` with these annunciators lit.
inline ReadingFrame frameFor(double value, int decimals, std::initializer_list<Annunciator> lit)
{
    MeterDisplay display = displayForValue(value, decimals);
    for (Annunciator a : lit)
        display.with(a);
    return encodeDisplay(display);
}

// Plays `frames` in turn, forever.
inline MeterSimulator::StepSource cyclingSource(std::vector<ReadingFrame> frames)
{
    auto played = std::make_shared<std::size_t>(0);
    return [frames, played]() -> std::optional<MeterSimulator::Step> {
        const ReadingFrame& f = frames[(*played)++ % frames.size()];
        return MeterSimulator::Step{{f.begin(), f.end()}, std::chrono::milliseconds(250)};
    };
}

// Plays `first` `count` times, then `then` forever.
inline MeterSimulator::StepSource switchingSource(ReadingFrame first, int count, ReadingFrame then)
{
    auto played = std::make_shared<int>(0);
    return [=]() -> std::optional<MeterSimulator::Step> {
        const ReadingFrame& f = (*played)++ < count ? first : then;
        return MeterSimulator::Step{{f.begin(), f.end()}, std::chrono::milliseconds(250)};
    };
}

inline MeterSimulator::StepSource steadySource(ReadingFrame frame)
{
    return cyclingSource({frame});
}
