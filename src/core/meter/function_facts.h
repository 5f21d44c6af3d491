#pragma once

// What the program knows about each measuring function, in one table: how the
// list, the records and the panel name it, how the broker announces it, and
// which of the scales shared by the dial and the graph it may be drawn on. A
// new function is one new row here.

#include "core/meter/mode_index.h"

#include <QString>

#include <cstdint>

// A function's scales: consecutive numbers, smallest first, in the numbering the
// dial's ranges and the graph's scales share (1..50; 0 is no scale at all).
struct ScaleSpan {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// How the dial picks among a function's scales: by the reading's magnitude (a
// negative reading swings left on the scale its size needs), or by its value
// alone, so that any negative reading takes the first scale.
enum class DialFit : std::uint8_t { Magnitude, Value };

struct FunctionFacts {
    QString label;       // the long name: the list's Type column, the records' function
    QString unit;        // as the panel and the records write it; empty for no function
    QString brokerId;    // the short id topics and discovery use: "dcv_v"
    QString brokerUnit;  // as Home Assistant spells it; empty for no function
    QString deviceClass; // Home Assistant's; empty: it has none for the function
    ScaleSpan scales;
    DialFit dialFit = DialFit::Magnitude;
};

// True for the modes the table has a row for.
bool isKnownMode(ModeIndex mode);

// The facts of `mode`; an unknown mode gets those of Mode::None.
const FunctionFacts& functionFacts(ModeIndex mode);
