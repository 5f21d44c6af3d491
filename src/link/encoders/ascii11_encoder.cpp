// The 11-character ASCII frame a five-digit meter sends: digits, range, function,
// AC/DC, auto/manual/sign, CR LF, with odd parity in bit 7.

#include "link/encoders/simulated_show.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Where a function shows a unit: the function and range characters and the
// digits after the point with all five digits in use.
struct Place {
    char function;
    char range;
    int decimals;
};

std::vector<Place> placesFor(ModeIndex mode)
{
    switch (mode) {
    case Mode::AcMillivolt:
        return {{'0', '0', 2}};
    case Mode::DcMillivolt:
        return {{'3', '0', 2}};
    case Mode::DcVolt:
        return {{'1', '1', 4}, {'1', '2', 3}, {'1', '3', 2}, {'1', '4', 1}};
    case Mode::AcVolt:
        return {{'2', '1', 4}, {'2', '2', 3}, {'2', '3', 2}, {'2', '4', 1}};
    case Mode::Ohm:
        return {{'4', '1', 2}};
    case Mode::Kiloohm:
        return {{'4', '2', 4}, {'4', '3', 3}, {'4', '4', 2}};
    case Mode::Megohm:
        return {{'4', '5', 4}, {'4', '6', 3}};
    case Mode::Nanofarad:
        return {{'5', '1', 3}, {'5', '2', 2}};
    case Mode::Microfarad:
        return {{'5', '3', 4}, {'5', '4', 3}, {'5', '5', 2}};
    case Mode::Millifarad:
        return {{'5', '6', 4}, {'5', '7', 3}};
    case Mode::Celsius:
        return {{'6', '0', 1}};
    case Mode::DcMicroampere:
    case Mode::AcMicroampere:
        return {{'7', '0', 2}, {'7', '1', 1}};
    case Mode::DcMilliampere:
    case Mode::AcMilliampere:
        return {{'8', '0', 3}, {'8', '1', 2}};
    case Mode::DcAmpere:
    case Mode::AcAmpere:
        return {{'9', '1', 3}};
    case Mode::SecondOhm:
        return {{':', '0', 2}};
    case Mode::Diode:
        return {{';', '0', 4}};
    case Mode::Hertz:
        return {{'<', '0', 2}};
    case Mode::Kilohertz:
        return {{'<', '1', 4}, {'<', '2', 3}, {'<', '3', 2}};
    case Mode::Megahertz:
        return {{'<', '4', 4}, {'<', '5', 3}, {'<', '6', 2}};
    case Mode::Duty:
        return {{'<', '0', 2}};
    case Mode::Fahrenheit:
        return {{'=', '0', 1}};
    case Mode::Watt:
        return {{'>', '0', 4}, {'>', '1', 3}, {'>', '2', 2}, {'>', '3', 1}};
    case Mode::LoopPercent:
        return {{'?', '0', 2}};
    default:
        return {};
    }
}

bool isAcCurrent(ModeIndex mode)
{
    return mode == Mode::AcMicroampere || mode == Mode::AcMilliampere || mode == Mode::AcAmpere;
}

constexpr long FullScale = 40000;

long countFor(double value, int decimals)
{
    return std::lround(std::fabs(value) * std::pow(10.0, decimals));
}

} // namespace

std::vector<std::uint8_t> encodeAscii11Frame(const SimulatedShow& show)
{
    const std::vector<Place> places = placesFor(show.mode);
    if (places.empty())
        return {};
    // The range that shows the asked decimals, else the finest one the value fits.
    const Place* place = nullptr;
    for (const Place& p : places) {
        if (p.decimals == show.decimals)
            place = &p;
    }
    if (place == nullptr ||
        (!show.overload && countFor(show.value, place->decimals) >= FullScale)) {
        place = &places.back();
        for (const Place& p : places) {
            if (countFor(show.value, p.decimals) < FullScale) {
                place = &p;
                break;
            }
        }
    }

    std::string text;
    if (show.overload) {
        text = "::0<:";
    } else {
        const long count = countFor(show.value, place->decimals);
        text = std::to_string(count);
        text.insert(0, text.size() < 5 ? 5 - text.size() : 0, '0');
        if (text.size() > 5)
            text = "::0<:";
    }
    int coupling = 0;
    if (isAcCurrent(show.mode))
        coupling |= 0x1;
    if (show.mode == Mode::Duty)
        coupling |= 0x4;
    int state = show.autoRange ? 0x1 : 0x2;
    if (show.value < 0)
        state |= 0x4;
    text += place->range;
    text += place->function;
    text += char('0' + coupling);
    text += char('0' + state);
    text += "\r\n";

    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    addOddParity(bytes);
    return bytes;
}
