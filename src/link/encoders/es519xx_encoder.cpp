// The ES519xx chips' packets: the 14-character form (five digits) and the
// 11-character form (four digits) that the meter sends twice, with odd parity
// in bit 7.

#include "link/encoders/simulated_show.h"

#include <cmath>
#include <string>

namespace {

// Where a function shows a unit: function and range characters and the digits
// after the point.
struct Place {
    char function;
    char range;
    int decimals;
};

std::vector<Place> longPlaces(ModeIndex mode)
{
    switch (mode) {
    case Mode::DcVolt:
    case Mode::AcVolt:
        return {{';', '0', 4}, {';', '1', 3}, {';', '2', 2}, {';', '3', 1}};
    case Mode::DcMillivolt:
    case Mode::AcMillivolt:
        return {{';', '4', 2}};
    case Mode::DcMicroampere:
    case Mode::AcMicroampere:
        return {{'=', '0', 2}, {'=', '1', 1}};
    case Mode::DcMilliampere:
    case Mode::AcMilliampere:
        return {{'?', '0', 3}, {'?', '1', 2}};
    case Mode::DcAmpere:
    case Mode::AcAmpere:
        return {{'0', '0', 3}};
    case Mode::Ohm:
        return {{'3', '0', 2}};
    case Mode::Kiloohm:
        return {{'3', '1', 4}, {'3', '2', 3}, {'3', '3', 2}};
    case Mode::Megohm:
        return {{'3', '4', 4}, {'3', '5', 3}, {'3', '6', 2}};
    case Mode::SecondOhm:
        return {{'5', '0', 2}};
    case Mode::Diode:
        return {{'1', '0', 4}};
    case Mode::Hertz:
        return {{'2', '0', 2}, {'2', '1', 1}};
    case Mode::Kilohertz:
        return {{'2', '2', 4}, {'2', '3', 3}, {'2', '4', 2}};
    case Mode::Megahertz:
        return {{'2', '5', 4}, {'2', '6', 3}, {'2', '7', 2}};
    case Mode::Duty:
        return {{'2', '1', 1}};
    case Mode::Nanofarad:
        return {{'6', '0', 3}, {'6', '1', 2}};
    case Mode::Microfarad:
        return {{'6', '2', 4}, {'6', '3', 3}, {'6', '4', 2}};
    case Mode::Millifarad:
        return {{'6', '5', 4}, {'6', '6', 3}, {'6', '7', 2}};
    case Mode::Celsius:
        return {{'4', '0', 1}};
    default:
        return {};
    }
}

std::vector<Place> shortPlaces(ModeIndex mode)
{
    switch (mode) {
    case Mode::DcMillivolt:
    case Mode::AcMillivolt:
        return {{';', '0', 1}};
    case Mode::DcVolt:
    case Mode::AcVolt:
        return {{';', '1', 3}, {';', '2', 2}, {';', '3', 1}, {';', '4', 0}};
    case Mode::DcMicroampere:
    case Mode::AcMicroampere:
        return {{'=', '0', 1}, {'=', '1', 0}};
    case Mode::DcMilliampere:
    case Mode::AcMilliampere:
        return {{'?', '0', 2}, {'?', '1', 1}};
    case Mode::DcAmpere:
    case Mode::AcAmpere:
        return {{'0', '0', 2}};
    case Mode::Ohm:
        return {{'3', '0', 1}};
    case Mode::Kiloohm:
        return {{'3', '1', 3}, {'3', '2', 2}, {'3', '3', 1}};
    case Mode::Megohm:
        return {{'3', '4', 3}, {'3', '5', 2}};
    case Mode::SecondOhm:
        return {{'5', '0', 1}};
    case Mode::Diode:
        return {{'1', '0', 3}};
    case Mode::Kilohertz:
        return {{'2', '0', 3}, {'2', '1', 2}, {'2', '2', 1}};
    case Mode::Megahertz:
        return {{'2', '3', 3}, {'2', '4', 2}, {'2', '5', 1}};
    case Mode::Nanofarad:
        return {{'6', '0', 3}, {'6', '1', 2}, {'6', '2', 1}};
    case Mode::Microfarad:
        return {{'6', '3', 3}, {'6', '4', 2}, {'6', '5', 1}};
    case Mode::Millifarad:
        return {{'6', '6', 3}, {'6', '7', 2}};
    case Mode::Celsius:
        return {{'4', '0', 0}};
    default:
        return {};
    }
}

bool isAlternating(ModeIndex mode)
{
    return mode == Mode::AcVolt || mode == Mode::AcMillivolt || mode == Mode::AcMicroampere ||
           mode == Mode::AcMilliampere || mode == Mode::AcAmpere;
}

bool hasCoupling(ModeIndex mode)
{
    switch (mode) {
    case Mode::DcVolt:
    case Mode::DcMillivolt:
    case Mode::DcMicroampere:
    case Mode::DcMilliampere:
    case Mode::DcAmpere:
        return true;
    default:
        return isAlternating(mode);
    }
}

long countFor(double value, int decimals)
{
    return std::lround(std::fabs(value) * std::pow(10.0, decimals));
}

// The place showing the asked decimals, else the finest one the value fits.
const Place* placeFor(const std::vector<Place>& places, const SimulatedShow& show, long fullScale)
{
    const Place* place = nullptr;
    for (const Place& p : places) {
        if (p.decimals == show.decimals)
            place = &p;
    }
    if (place != nullptr && (show.overload || countFor(show.value, place->decimals) < fullScale))
        return place;
    for (const Place& p : places) {
        if (countFor(show.value, p.decimals) < fullScale)
            return &p;
    }
    return &places.back();
}

std::string digitsFor(const SimulatedShow& show, const Place& place, std::size_t width)
{
    if (show.overload)
        return std::string(width, '0');
    std::string text = std::to_string(countFor(show.value, place.decimals));
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

char nibbleChar(int bits)
{
    return char(0x30 | (bits & 0x0F));
}

// Status: judge (duty in the long form; RPM in the short, never sent), sign, overload.
int statusFor(const SimulatedShow& show, bool judge, bool overflows)
{
    int status = 0;
    if (judge)
        status |= 0x8;
    if (show.value < 0)
        status |= 0x4;
    if (show.overload || overflows)
        status |= 0x1;
    return status;
}

// DC, AC and AUTO.
int couplingFor(const SimulatedShow& show)
{
    int bits = show.autoRange ? 0x2 : 0;
    if (hasCoupling(show.mode))
        bits |= isAlternating(show.mode) ? 0x4 : 0x8;
    return bits;
}

} // namespace

std::vector<std::uint8_t> encodeEs519xxFrame(const SimulatedShow& show)
{
    const std::vector<Place> places = longPlaces(show.mode);
    if (places.empty())
        return {};
    constexpr long FullScale = 22000;
    const Place* place = placeFor(places, show, FullScale);
    const bool overflows = countFor(show.value, place->decimals) >= 100000;

    std::string text;
    text += place->range;
    text += overflows ? std::string(5, '0') : digitsFor(show, *place, 5);
    text += place->function;
    text += nibbleChar(statusFor(show, show.mode == Mode::Duty, overflows));
    text += '0';                             // MAX MIN REL RMR
    text += '0';                             // UL, peak MAX and MIN
    text += nibbleChar(couplingFor(show));   // DC AC AUTO
    text += nibbleChar(show.hold ? 0x2 : 0); // HOLD
    text += "\r\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    addOddParity(bytes);
    return bytes;
}

std::vector<std::uint8_t> encodeEs519xxDoubledPacket(const SimulatedShow& show)
{
    const std::vector<Place> places = shortPlaces(show.mode);
    if (places.empty())
        return {};
    constexpr long FullScale = 4000;
    const Place* place = placeFor(places, show, FullScale);
    const bool overflows = countFor(show.value, place->decimals) >= 10000;

    std::string text;
    text += place->range;
    text += overflows ? std::string(4, '0') : digitsFor(show, *place, 4);
    text += place->function;
    text += nibbleChar(statusFor(show, false, overflows));
    text += '0';                           // VAHZ
    text += nibbleChar(couplingFor(show)); // DC AC AUTO
    text += "\r\n";
    text += text; // sent twice, back to back
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    addOddParity(bytes);
    return bytes;
}
