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
// How often a meter of the family sends at `baud` (0: its own speed).
std::chrono::milliseconds demoFramePeriod(Protocol protocol, std::int32_t baud);

// The demo's shows in `protocol`'s frames as its meters send them at `baud` (0:
// the family's own speed), one every demoFramePeriod(). A show the family cannot
// display is left out; a family whose meter shows none of them is silent.
MeterSimulator::StepSource demoScenario(Protocol protocol = DefaultProtocol, std::int32_t baud = 0,
                                        std::uint32_t seed = 1);
