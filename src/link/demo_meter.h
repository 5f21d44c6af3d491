#pragma once

// The built-in demo meter's performance: an endless, varied session on the bench.

#include "link/meter_simulator.h"

#include <cstdint>

// Volts with a slow drift and a little noise, a change to millivolts, a resistor,
// an open circuit (overload), a frequency, a temperature and AC mains, over and over.
// A frame every quarter of a second, as a real meter sends them.
MeterSimulator::StepSource demoScenario(std::uint32_t seed = 1);
