#pragma once

// What a meter's display shows, and the frame a meter sends for it. The encoder
// is built from the display's segment wiring, independently of the decoder.

#include "core/meter/frame_decoder.h"

#include <array>
#include <cstdint>

enum class Annunciator : std::uint8_t {
    AC,
    Auto,
    Link,
    Micro,
    Nano,
    Kilo,
    Diode,
    Milli,
    Percent,
    Mega,
    Sound,
    Farad,
    Ohm,
    Rel,
    DC,
    Ampere,
    Volt,
    Hertz,
    Battery,
    Fahrenheit,
    Celsius,
    HFE,
    // Reported by other families' frames; the 14-byte segment frame has no place for them.
    Hold,
    Max,
    Min,
};

struct MeterDisplay {
    // Each position: '0'..'9', ' ' (blank), 'L' or '-' (middle segment only).
    std::array<char, 4> digits{'0', '0', '0', '0'};
    bool minus = false;
    int decimalPoint = 0; // 0: none; k: after digit k (1..3)
    std::uint32_t annunciators = 0;

    MeterDisplay& with(Annunciator a)
    {
        annunciators |= 1u << static_cast<unsigned>(a);
        return *this;
    }
    bool has(Annunciator a) const { return (annunciators & (1u << static_cast<unsigned>(a))) != 0; }
};

// The frame the meter sends for a display, with position nibbles 1..14.
ReadingFrame encodeDisplay(const MeterDisplay& display);

// A display for a number as the meter would show it: `decimals` digits after the
// point, leading zeros kept (0.012 shows as 0.012, 1.5 with 3 decimals as 1.500).
// Values that do not fit four digits show as an overload (" 0L ").
MeterDisplay displayForValue(double value, int decimals);
