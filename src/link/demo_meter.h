#pragma once

// The built-in demo meter's performance: an endless, varied session on the bench,
// in any family's frames.

#include "core/meter/protocol_family.h"
#include "link/encoders/simulated_show.h"
#include "link/meter_simulator.h"

#include <chrono>
#include <cstdint>
#include <functional>

// Volts with a slow drift and a little noise, a change to millivolts, a resistor,
// an open circuit (overload), a frequency, a temperature and AC mains, over and over.
std::function<SimulatedShow()> demoShows(std::uint32_t seed = 1);

// How often a meter of the family sends a frame, as recordings of such meters show.
std::chrono::milliseconds demoFramePeriod(Protocol protocol);

// The demo's shows in `protocol`'s frames, one every demoFramePeriod(). A show
// the family cannot display is left out; a family whose meter shows none of
// them is silent.
MeterSimulator::StepSource demoScenario(Protocol protocol = DefaultProtocol,
                                        std::uint32_t seed = 1);
