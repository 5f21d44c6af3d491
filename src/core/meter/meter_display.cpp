#include "core/meter/meter_display.h"

#include <cmath>

namespace {

// Segment letters of one digit position, as the display is wired.
enum Segment : std::uint8_t { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

std::uint8_t segmentsOf(char c)
{
    switch (c) {
    case '0':
        return A | B | C | D | E | F;
    case '1':
        return B | C;
    case '2':
        return A | B | G | E | D;
    case '3':
        return A | B | G | C | D;
    case '4':
        return F | G | B | C;
    case '5':
        return A | F | G | C | D;
    case '6':
        return A | F | G | E | C | D;
    case '7':
        return A | B | C;
    case '8':
        return A | B | C | D | E | F | G;
    case '9':
        return A | B | C | D | F | G;
    case 'L':
        return F | E | D;
    case '-':
        return G;
    default:
        return 0; // blank
    }
}

struct BitPlace {
    int byte; // 1-based
    std::uint8_t mask;
};

// Where each annunciator sits in the frame, in the order of the enum.
constexpr std::array<BitPlace, 22> annunciatorPlaces = {{
    {1, 0x8},  // AC
    {1, 0x2},  // Auto
    {1, 0x1},  // Link
    {10, 0x8}, // Micro
    {10, 0x4}, // Nano
    {10, 0x2}, // Kilo
    {10, 0x1}, // Diode
    {11, 0x8}, // Milli
    {11, 0x4}, // Percent
    {11, 0x2}, // Mega
    {11, 0x1}, // Sound
    {12, 0x8}, // Farad
    {12, 0x4}, // Ohm
    {12, 0x2}, // Rel
    {12, 0x1}, // DC
    {13, 0x8}, // Ampere
    {13, 0x4}, // Volt
    {13, 0x2}, // Hertz
    {13, 0x1}, // Battery
    {14, 0x8}, // Fahrenheit
    {14, 0x4}, // Celsius
    {14, 0x2}, // HFE
}};

} // namespace

ReadingFrame encodeDisplay(const MeterDisplay& display)
{
    ReadingFrame frame{};
    auto set = [&frame](int byte, std::uint8_t mask) { frame[byte - 1] |= mask; };

    // Digit k lives in bytes 2k (e, f, a) and 2k+1 (d, c, g, b).
    for (int k = 1; k <= 4; ++k) {
        const std::uint8_t s = segmentsOf(display.digits[k - 1]);
        const int even = 2 * k;
        const int odd = even + 1;
        if (s & E)
            set(even, 0x4);
        if (s & F)
            set(even, 0x2);
        if (s & A)
            set(even, 0x1);
        if (s & D)
            set(odd, 0x8);
        if (s & C)
            set(odd, 0x4);
        if (s & G)
            set(odd, 0x2);
        if (s & B)
            set(odd, 0x1);
    }
    if (display.minus)
        set(2, 0x8);
    // The point after digit k shares the byte of digit k+1's upper segments.
    if (display.decimalPoint >= 1 && display.decimalPoint <= 3)
        set(2 * (display.decimalPoint + 1), 0x8);

    for (std::size_t i = 0; i < annunciatorPlaces.size(); ++i) {
        if (display.annunciators & (1u << i))
            set(annunciatorPlaces[i].byte, annunciatorPlaces[i].mask);
    }

    for (int n = 1; n <= 14; ++n)
        frame[n - 1] = static_cast<std::uint8_t>((n << 4) | (frame[n - 1] & 0x0F));
    return frame;
}

MeterDisplay displayForValue(double value, int decimals)
{
    MeterDisplay display;
    if (decimals < 0 || decimals > 3)
        decimals = 0;
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    if (!std::isfinite(scaled) || scaled > 9999.0) {
        display.digits = {' ', '0', 'L', ' '};
        display.decimalPoint = 2;
        return display;
    }
    // Four digits, leading zeros shown, as the meter shows them.
    int digits = static_cast<int>(scaled);
    for (int i = 3; i >= 0; --i, digits /= 10)
        display.digits[std::size_t(i)] = char('0' + digits % 10);
    display.minus = value < 0.0 && scaled != 0.0;
    display.decimalPoint = decimals == 0 ? 0 : 4 - decimals;
    return display;
}
