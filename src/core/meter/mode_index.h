#pragma once

// The measuring function of a reading. The table of functions (function_facts.h)
// is indexed by it directly: entry 0 belongs to mode 0, with no offset.

#include <cstdint>

using ModeIndex = std::uint8_t;

inline constexpr int ModeCount = 28;

namespace Mode {
inline constexpr ModeIndex None = 0; // no measuring function recognised
inline constexpr ModeIndex DcVolt = 1;
inline constexpr ModeIndex DcMillivolt = 2;
inline constexpr ModeIndex AcVolt = 3;
inline constexpr ModeIndex AcMillivolt = 4;
inline constexpr ModeIndex DcAmpere = 5;
inline constexpr ModeIndex DcMilliampere = 6;
inline constexpr ModeIndex DcMicroampere = 7;
inline constexpr ModeIndex AcAmpere = 8;
inline constexpr ModeIndex AcMilliampere = 9;
inline constexpr ModeIndex AcMicroampere = 10;
inline constexpr ModeIndex Ohm = 11;
inline constexpr ModeIndex Kiloohm = 12;
inline constexpr ModeIndex Megohm = 13;
inline constexpr ModeIndex Nanofarad = 14;
inline constexpr ModeIndex Microfarad = 15;
inline constexpr ModeIndex Hertz = 16;
inline constexpr ModeIndex Kilohertz = 17;
inline constexpr ModeIndex Megahertz = 18;
inline constexpr ModeIndex Duty = 19;
inline constexpr ModeIndex Diode = 20;
// A second ohm mode, apart from 11..13: the sound symbol alone selects it.
inline constexpr ModeIndex SecondOhm = 21;
inline constexpr ModeIndex Celsius = 22;
inline constexpr ModeIndex Fahrenheit = 23;
// Functions of other protocol families; the 14-byte segment family never shows them.
inline constexpr ModeIndex Millifarad = 24;
inline constexpr ModeIndex Watt = 25;
inline constexpr ModeIndex LoopPercent = 26;    // a 4-20 mA loop as 0-100 %
inline constexpr ModeIndex TransistorGain = 27; // hFE
} // namespace Mode
