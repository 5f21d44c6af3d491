#pragma once

// How the test hidraw library (fake_hidraw) and a simulated HID cable speak: a
// host's open() makes two connections to the cable's socket, each first sending
// its role byte. The data connection then carries raw reports both ways; on the
// control connection the library asks and the cable answers, one message each.

#include <cstddef>
#include <cstdint>

namespace FakeHidrawWire {

inline constexpr char DataRole = 'D';
inline constexpr char ControlRole = 'C';

// Questions, first byte of a control message.
inline constexpr std::uint8_t AskInfo = 'I';    // answer: struct hidraw_devinfo
inline constexpr std::uint8_t AskName = 'N';    // answer: the device's name, no NUL
inline constexpr std::uint8_t SetFeature = 'S'; // + the report, id first; answer: 'K'
inline constexpr std::uint8_t GetFeature = 'G'; // + the report id; answer: the report
inline constexpr std::uint8_t Done = 'K';

inline constexpr std::size_t MaxMessage = 256;

} // namespace FakeHidrawWire
