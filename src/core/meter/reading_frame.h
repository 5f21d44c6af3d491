#pragma once

// One display frame of the meter and where each display bit sits in it.
// Byte n of a frame (1..14) carries its position n in the high nibble and four
// display segments in the low nibble. The decoder reads these bits and the
// segment panel shows them; both name them here. (The simulated meter's encoder
// keeps its own wiring table on purpose: it is the independent oracle that the
// tests hold these names against.)

#include <array>
#include <cstddef>
#include <cstdint>

using ReadingFrame = std::array<std::uint8_t, 14>;

// The position a byte carries in its high nibble: 1..14 in a good frame.
constexpr int positionOf(std::uint8_t byte)
{
    return byte >> 4;
}

// One display bit: byte 1..14 of the frame and one bit of its low nibble.
struct FrameBit {
    int byte;
    std::uint8_t mask;
};

constexpr bool isLit(const ReadingFrame& frame, FrameBit bit)
{
    return (frame[std::size_t(bit.byte - 1)] & bit.mask) != 0;
}

constexpr void clearBit(ReadingFrame& frame, FrameBit bit)
{
    frame[std::size_t(bit.byte - 1)] &= std::uint8_t(~bit.mask);
}

namespace DisplayBit {
inline constexpr FrameBit AC{1, 0x8};
inline constexpr FrameBit Auto{1, 0x2};
inline constexpr FrameBit Link{1, 0x1}; // the maker's mark
inline constexpr FrameBit Minus{2, 0x8};
inline constexpr FrameBit Micro{10, 0x8};
inline constexpr FrameBit Nano{10, 0x4};
inline constexpr FrameBit Kilo{10, 0x2};
inline constexpr FrameBit Diode{10, 0x1};
inline constexpr FrameBit Milli{11, 0x8};
inline constexpr FrameBit Percent{11, 0x4}; // duty cycle
inline constexpr FrameBit Mega{11, 0x2};
inline constexpr FrameBit Sound{11, 0x1}; // alone, it marks the second ohm mode
inline constexpr FrameBit Farad{12, 0x8};
inline constexpr FrameBit Ohm{12, 0x4};
inline constexpr FrameBit Rel{12, 0x2};
inline constexpr FrameBit DC{12, 0x1};
inline constexpr FrameBit Ampere{13, 0x8};
inline constexpr FrameBit Volt{13, 0x4};
inline constexpr FrameBit Hertz{13, 0x2};
inline constexpr FrameBit Battery{13, 0x1};
inline constexpr FrameBit Fahrenheit{14, 0x8};
inline constexpr FrameBit Celsius{14, 0x4};
inline constexpr FrameBit HFE{14, 0x2};

// Digit k (1..4, from the left) takes two bytes: its first, 2k, holds e, f, a
// under the minus sign or a decimal point; its second, 2k + 1, holds d, c, g, b.
constexpr int digitFirstByte(int k)
{
    return 2 * k;
}

// The decimal point after digit k (1..3) tops the first byte of digit k + 1.
constexpr FrameBit decimalPoint(int k)
{
    return {digitFirstByte(k + 1), 0x8};
}

// Segment 'a'..'g' of digit k (1..4).
constexpr FrameBit digitSegment(int k, char letter)
{
    const int first = digitFirstByte(k);
    switch (letter) {
    case 'e':
        return {first, 0x4};
    case 'f':
        return {first, 0x2};
    case 'a':
        return {first, 0x1};
    case 'd':
        return {first + 1, 0x8};
    case 'c':
        return {first + 1, 0x4};
    case 'g':
        return {first + 1, 0x2};
    default:
        return {first + 1, 0x1}; // 'b'
    }
}
} // namespace DisplayBit
