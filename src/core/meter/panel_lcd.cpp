#include "core/meter/panel_lcd.h"

#include "core/meter/meter_display.h"

namespace {

constexpr char SegmentLetters[] = "abcdefg";

} // namespace

std::uint8_t digitSegmentsOf(char c)
{
    // The segment frame's wiring draws it: the character as digit 1 of a display.
    MeterDisplay display;
    display.digits = {c, ' ', ' ', ' '};
    const ReadingFrame frame = encodeDisplay(display);
    std::uint8_t segments = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if (isLit(frame, DisplayBit::digitSegment(1, SegmentLetters[bit])))
            segments |= std::uint8_t(1u << bit);
    }
    return segments;
}

PanelLcd panelLcdFor(const LcdDisplay& lcd)
{
    PanelLcd panel;
    const bool five = lcd.digitCount >= 5;
    const int first = five ? 1 : 0; // the first of the four right-hand positions
    MeterDisplay display;
    for (int k = 0; k < 4; ++k)
        display.digits[std::size_t(k)] = lcd.digits[std::size_t(first + k)];
    // The segment frame has points after its digits 1..3.
    const int point = int(lcd.decimalPoint) - first;
    display.decimalPoint = point >= 1 && point <= 3 ? point : 0;
    display.minus = lcd.minus && !five;
    // Hold, MAX and MIN have no place in the segment frame: encodeDisplay skips them.
    display.annunciators = lcd.annunciators;
    panel.segments = encodeDisplay(display);

    if (five) {
        panel.hasFifthDigit = true;
        panel.fifthSegments = digitSegmentsOf(lcd.digits[0]);
        panel.pointAfterFifth = lcd.decimalPoint == 1;
        panel.minusBeforeFifth = lcd.minus;
    }
    panel.hold = lcd.has(Annunciator::Hold);
    panel.max = lcd.has(Annunciator::Max);
    panel.min = lcd.has(Annunciator::Min);
    return panel;
}
