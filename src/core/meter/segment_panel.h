#pragma once

// The update that applies a new frame to the indicators of the emulated LCD.

#include "core/meter/indicator_table.h"
#include "core/meter/reading_frame.h"

#include <cstdint>

// The indicators' state as the last applied frame left it.
class SegmentPanel {
public:
    // Shows or hides the indicators whose bit differs from the previous frame
    // (never one without an indicator), then keeps all 14 bytes as the previous
    // frame. Returns the number of indicators changed.
    template <typename SetVisible>
    int updateSegments(const ReadingFrame& frame, SetVisible&& setVisible)
    {
        int changes = 0;
        for (int byte = 1; byte <= 14; ++byte) {
            const std::uint8_t now = frame[std::size_t(byte - 1)];
            const std::uint8_t before = previousFrame_[std::size_t(byte - 1)];
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t mask = std::uint8_t(0x8 >> k);
                if ((now & mask) == (before & mask))
                    continue;
                const int index = 4 * (byte - 1) + k;
                if (IndicatorTable[std::size_t(index)].controlId == 0)
                    continue;
                setVisible(index, (now & mask) != 0);
                ++changes;
            }
        }
        previousFrame_ = frame;
        return changes;
    }

    // A new connection: every indicator is hidden and both frames are zero.
    void reset() { previousFrame_.fill(0); }

    const ReadingFrame& previousFrame() const { return previousFrame_; }

private:
    ReadingFrame previousFrame_{};
};
