#include "link/demo_meter.h"

#include "core/meter/meter_display.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

using A = Annunciator;

struct Phase {
    int frames;
    // What frame i of the phase shows; noise in [-1, 1].
    SimulatedShow (*show)(int i, double noise);
};

SimulatedShow shown(double value, int decimals, ModeIndex mode, bool autoRange = true)
{
    SimulatedShow s;
    s.value = value;
    s.decimals = decimals;
    s.mode = mode;
    s.autoRange = autoRange;
    return s;
}

const Phase phases[] = {
    {60,
     [](int i, double noise) {
         return shown(3.30 + 1.20 * std::sin(i / 9.0) + 0.004 * noise, 3, Mode::DcVolt);
     }},
    {30,
     [](int i, double noise) {
         return shown(12.34 + 0.6 * std::sin(i / 5.0) + 0.02 * noise, 2, Mode::DcMillivolt);
     }},
    {30, [](int, double noise) { return shown(100.4 + 0.1 * std::round(noise), 1, Mode::Ohm); }},
    {12,
     [](int, double) {
         // Probes apart: the meter shows its overload sign on its top ohm range.
         SimulatedShow s = shown(0, 0, Mode::Megohm);
         s.overload = true;
         return s;
     }},
    {30,
     [](int i, double noise) {
         return shown(50.0 + 0.05 * std::sin(i / 3.0) + 0.02 * noise, 2, Mode::Hertz);
     }},
    {30,
     [](int i, double noise) {
         return shown(23.5 + 0.05 * i + 0.1 * noise, 1, Mode::Celsius, false);
     }},
    {30,
     [](int i, double noise) {
         return shown(229.8 + 0.8 * std::sin(i / 4.0) + 0.2 * noise, 1, Mode::AcVolt);
     }},
};

// The 14-byte segment meter's display of a demo show, its link mark lit while it
// sends, as the demo has always shown it.
MeterDisplay segmentDisplay(const SimulatedShow& s)
{
    // Its overload is 0.L on the top range: the value shown past the last count.
    MeterDisplay d = displayForValue(s.overload ? 1e9 : s.value, s.decimals);
    switch (s.mode) {
    case Mode::DcVolt:
        d.with(A::Volt).with(A::DC);
        break;
    case Mode::DcMillivolt:
        d.with(A::Volt).with(A::Milli).with(A::DC);
        break;
    case Mode::Ohm:
        d.with(A::Ohm);
        break;
    case Mode::Megohm:
        d.with(A::Ohm).with(A::Mega);
        break;
    case Mode::Hertz:
        d.with(A::Hertz);
        break;
    case Mode::Celsius:
        d.with(A::Celsius);
        break;
    case Mode::AcVolt:
        d.with(A::Volt).with(A::AC);
        break;
    default:
        break;
    }
    if (s.autoRange)
        d.with(A::Auto);
    return d.with(A::Link);
}

// The 2400-baud meters of the ES519xx family send the 11-byte form, twice.
bool doubledForm(Protocol protocol, std::int32_t baud)
{
    return protocol == Protocol::Es519xx && baud == 2400;
}

std::vector<std::uint8_t> frameOf(Protocol protocol, std::int32_t baud, const SimulatedShow& show)
{
    if (protocol == Protocol::Fs9721) {
        const ReadingFrame frame = encodeDisplay(segmentDisplay(show));
        return {frame.begin(), frame.end()};
    }
    if (doubledForm(protocol, baud))
        return encodeEs519xxDoubledPacket(show);
    return encodeFamilyFrame(protocol, show);
}

} // namespace

std::function<SimulatedShow()> demoShows(std::uint32_t seed)
{
    struct State {
        std::mt19937 rng;
        std::size_t phase = 0;
        int frame = 0;
    };
    auto state = std::make_shared<State>();
    state->rng.seed(seed);
    return [state] {
        const Phase& phase = phases[state->phase];
        const double noise = std::uniform_real_distribution<double>(-1.0, 1.0)(state->rng);
        const SimulatedShow show = phase.show(state->frame, noise);
        if (++state->frame >= phase.frames) {
            state->frame = 0;
            state->phase = (state->phase + 1) % std::size(phases);
        }
        return show;
    };
}

std::chrono::milliseconds demoFramePeriod(Protocol protocol, std::int32_t baud)
{
    if (doubledForm(protocol, baud))
        return std::chrono::milliseconds(750);
    switch (protocol) {
    case Protocol::Fs9721:
    case Protocol::Dtm0660:
        return std::chrono::milliseconds(250);
    case Protocol::Fs9922:
        return std::chrono::milliseconds(330);
    case Protocol::Ascii11:
        return std::chrono::milliseconds(780);
    case Protocol::Es519xx:
        return std::chrono::milliseconds(500);
    case Protocol::Ascii14Polled:
        break; // answers when asked
    }
    return std::chrono::milliseconds(250);
}

MeterSimulator::StepSource demoScenario(Protocol protocol, std::int32_t baud, std::uint32_t seed)
{
    const std::function<SimulatedShow()> next = demoShows(seed);
    const std::chrono::milliseconds period = demoFramePeriod(protocol, baud);
    // One whole turn of the phases, at most, to find a show the family can display.
    int turn = 0;
    for (const Phase& phase : phases)
        turn += phase.frames;
    return [next, period, protocol, baud, turn]() -> std::optional<MeterSimulator::Step> {
        for (int tried = 0; tried < turn; ++tried) {
            std::vector<std::uint8_t> frame = frameOf(protocol, baud, next());
            if (!frame.empty())
                return MeterSimulator::Step{std::move(frame), period};
        }
        return MeterSimulator::Step{{}, period};
    };
}
