#include "link/demo_meter.h"

#include "core/meter/meter_display.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

using A = Annunciator;

struct Phase {
    int frames;
    // Display for frame i of the phase; noise in [-1, 1].
    MeterDisplay (*display)(int i, double noise);
};

MeterDisplay withLink(MeterDisplay d)
{
    return d.with(A::Link); // the meter lights its link mark while it sends
}

const Phase phases[] = {
    {60,
     [](int i, double noise) {
         const double v = 3.30 + 1.20 * std::sin(i / 9.0) + 0.004 * noise;
         return withLink(displayForValue(v, 3).with(A::Volt).with(A::DC).with(A::Auto));
     }},
    {30,
     [](int i, double noise) {
         const double v = 12.34 + 0.6 * std::sin(i / 5.0) + 0.02 * noise;
         return withLink(
             displayForValue(v, 2).with(A::Volt).with(A::Milli).with(A::DC).with(A::Auto));
     }},
    {30,
     [](int, double noise) {
         const double r = 100.4 + 0.1 * std::round(noise);
         return withLink(displayForValue(r, 1).with(A::Ohm).with(A::Auto));
     }},
    {12,
     [](int, double) {
         // Probes apart: the meter shows 0.L on its top ohm range.
         return withLink(displayForValue(1e9, 0).with(A::Ohm).with(A::Mega).with(A::Auto));
     }},
    {30,
     [](int i, double noise) {
         const double f = 50.0 + 0.05 * std::sin(i / 3.0) + 0.02 * noise;
         return withLink(displayForValue(f, 2).with(A::Hertz).with(A::Auto));
     }},
    {30,
     [](int i, double noise) {
         const double t = 23.5 + 0.05 * i + 0.1 * noise;
         return withLink(displayForValue(t, 1).with(A::Celsius));
     }},
    {30,
     [](int i, double noise) {
         const double v = 229.8 + 0.8 * std::sin(i / 4.0) + 0.2 * noise;
         return withLink(displayForValue(v, 1).with(A::Volt).with(A::AC).with(A::Auto));
     }},
};

} // namespace

MeterSimulator::StepSource demoScenario(std::uint32_t seed)
{
    struct State {
        std::mt19937 rng;
        std::size_t phase = 0;
        int frame = 0;
    };
    auto state = std::make_shared<State>();
    state->rng.seed(seed);
    return [state]() -> std::optional<MeterSimulator::Step> {
        const Phase& phase = phases[state->phase];
        const double noise = std::uniform_real_distribution<double>(-1.0, 1.0)(state->rng);
        const ReadingFrame frame = encodeDisplay(phase.display(state->frame, noise));
        if (++state->frame >= phase.frames) {
            state->frame = 0;
            state->phase = (state->phase + 1) % std::size(phases);
        }
        return MeterSimulator::Step{std::vector<std::uint8_t>(frame.begin(), frame.end()),
                                    std::chrono::milliseconds(250)};
    };
}
