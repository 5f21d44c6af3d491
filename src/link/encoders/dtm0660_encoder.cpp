// The 15-byte segment frame, from the display's wiring: each digit's segments
// and every mark have a place (byte, bit), and byte n carries n above them.

#include "link/encoders/simulated_show.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace {

struct Place {
    int byte; // 1..15
    std::uint8_t bit;
};

// Digit k (1..4) is wired to bytes 2k and 2k + 1.
Place segmentPlace(int k, char segment)
{
    switch (segment) {
    case 'a':
        return {2 * k, 0x8};
    case 'f':
        return {2 * k, 0x4};
    case 'e':
        return {2 * k, 0x2};
    case 'b':
        return {2 * k + 1, 0x8};
    case 'g':
        return {2 * k + 1, 0x4};
    case 'c':
        return {2 * k + 1, 0x2};
    default: // 'd'
        return {2 * k + 1, 0x1};
    }
}

std::string_view segmentsFor(char c)
{
    switch (c) {
    case '0':
        return "abcdef";
    case '1':
        return "bc";
    case '2':
        return "abged";
    case '3':
        return "abgcd";
    case '4':
        return "fgbc";
    case '5':
        return "afgcd";
    case '6':
        return "afgedc";
    case '7':
        return "abc";
    case '8':
        return "abcdefg";
    case '9':
        return "abcdfg";
    case 'L':
        return "fed";
    default:
        return "";
    }
}

constexpr Place Ac{1, 0x1}, Dc{1, 0x2}, Auto{1, 0x4}, Rs232{1, 0x8};
constexpr Place Minus{2, 0x1};
constexpr Place Micro{10, 0x1}, Nano{10, 0x2}, Kilo{10, 0x4}, DiodeMark{10, 0x8};
constexpr Place Milli{11, 0x1}, Percent{11, 0x2}, Mega{11, 0x4}, Beep{11, 0x8};
constexpr Place Farad{12, 0x1}, Ohm{12, 0x2}, Hold{12, 0x8};
constexpr Place Ampere{13, 0x1}, Volt{13, 0x2}, Hertz{13, 0x4};
constexpr Place Fahrenheit{14, 0x1}, Celsius{14, 0x2};

// The marks a function lights; none for a function this display has no marks for.
std::optional<std::vector<Place>> marksFor(ModeIndex mode)
{
    using V = std::vector<Place>;
    switch (mode) {
    case Mode::DcVolt:
        return V{Volt, Dc};
    case Mode::DcMillivolt:
        return V{Milli, Volt, Dc};
    case Mode::AcVolt:
        return V{Volt, Ac};
    case Mode::AcMillivolt:
        return V{Milli, Volt, Ac};
    case Mode::DcAmpere:
        return V{Ampere, Dc};
    case Mode::DcMilliampere:
        return V{Milli, Ampere, Dc};
    case Mode::DcMicroampere:
        return V{Micro, Ampere, Dc};
    case Mode::AcAmpere:
        return V{Ampere, Ac};
    case Mode::AcMilliampere:
        return V{Milli, Ampere, Ac};
    case Mode::AcMicroampere:
        return V{Micro, Ampere, Ac};
    case Mode::Ohm:
        return V{Ohm};
    case Mode::Kiloohm:
        return V{Kilo, Ohm};
    case Mode::Megohm:
        return V{Mega, Ohm};
    case Mode::SecondOhm:
        return V{Beep, Ohm};
    case Mode::Diode:
        return V{DiodeMark, Volt};
    case Mode::Nanofarad:
        return V{Nano, Farad};
    case Mode::Microfarad:
        return V{Micro, Farad};
    case Mode::Millifarad:
        return V{Milli, Farad};
    case Mode::Hertz:
        return V{Hertz};
    case Mode::Kilohertz:
        return V{Kilo, Hertz};
    case Mode::Megahertz:
        return V{Mega, Hertz};
    case Mode::Duty:
        return V{Percent};
    case Mode::Celsius:
        return V{Celsius};
    case Mode::Fahrenheit:
        return V{Fahrenheit};
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<std::uint8_t> encodeDtm0660Frame(const SimulatedShow& show)
{
    const std::optional<std::vector<Place>> marks = marksFor(show.mode);
    if (!marks)
        return {};
    std::vector<std::uint8_t> frame(15, 0);
    auto light = [&frame](Place p) { frame[std::size_t(p.byte - 1)] |= p.bit; };

    const int decimals = show.decimals >= 0 && show.decimals <= 3 ? show.decimals : 0;
    const double scaled = std::round(std::fabs(show.value) * std::pow(10.0, decimals));
    std::string_view digits = "    ";
    char text[5] = {};
    if (show.overload || !std::isfinite(scaled) || scaled > 9999.0) {
        digits = " 0L ";
    } else {
        int n = int(scaled);
        for (int i = 3; i >= 0; --i, n /= 10)
            text[i] = char('0' + n % 10);
        digits = std::string_view(text, 4);
        if (show.value < 0.0 && scaled != 0.0)
            light(Minus);
        if (decimals > 0)
            light({2 * (4 - decimals + 1), 0x1}); // the point after digit 4 - decimals
    }
    for (int k = 1; k <= 4; ++k) {
        for (const char s : segmentsFor(digits[std::size_t(k - 1)]))
            light(segmentPlace(k, s));
    }
    light(Rs232);
    if (show.autoRange)
        light(Auto);
    if (show.hold)
        light(Hold);
    for (const Place p : *marks)
        light(p);

    for (int n = 1; n <= 15; ++n)
        frame[std::size_t(n - 1)] = std::uint8_t(n << 4 | (frame[std::size_t(n - 1)] & 0x0F));
    return frame;
}
