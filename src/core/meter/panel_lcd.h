#pragma once

// Any family's display on the front panel's LCD: the four right-hand digits, their
// points, the sign and the annunciators the 14-byte segment frame has a place for
// become such a frame, so that the panel's own segment pictures show them; a
// fifth digit on the left and the marks that frame has no place for (HOLD, MAX,
// MIN) are drawn beside them.

#include "core/meter/protocol_family.h"
#include "core/meter/reading_frame.h"

#include <cstdint>

struct PanelLcd {
    ReadingFrame segments{};
    // The fifth (leftmost) digit position, for a family that has one: its lit
    // segments, bit 0 a .. bit 6 g.
    bool hasFifthDigit = false;
    std::uint8_t fifthSegments = 0;
    bool pointAfterFifth = false;
    // The minus sign stands left of the fifth digit (the segment frame's own
    // minus stays out then).
    bool minusBeforeFifth = false;
    bool hold = false;
    bool max = false;
    bool min = false;

    friend bool operator==(const PanelLcd&, const PanelLcd&) = default;
};

PanelLcd panelLcdFor(const LcdDisplay& lcd);

// The segments of a character as the panel draws a digit position (bit 0 a ..
// bit 6 g); none for a character no digit position shows.
std::uint8_t digitSegmentsOf(char c);
