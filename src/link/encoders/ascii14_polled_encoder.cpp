// The 14-character answer a polled meter gives to 'D': function letters, the
// value right-aligned in seven places, the unit in four, CR. 7N2: no parity bit.

#include "link/encoders/simulated_show.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

struct Answer {
    const char* function; // two letters
    const char* unit;     // four places
};

Answer answerFor(ModeIndex mode)
{
    switch (mode) {
    case Mode::DcVolt:
        return {"DC", "   V"};
    case Mode::DcMillivolt:
        return {"DC", "mV  "};
    case Mode::DcAmpere:
        return {"DC", "   A"};
    case Mode::DcMilliampere:
        return {"DC", "mA  "};
    case Mode::DcMicroampere:
        return {"DC", "uA  "};
    case Mode::AcVolt:
        return {"AC", "   V"};
    case Mode::AcMillivolt:
        return {"AC", "mV  "};
    case Mode::AcAmpere:
        return {"AC", "   A"};
    case Mode::AcMilliampere:
        return {"AC", "mA  "};
    case Mode::AcMicroampere:
        return {"AC", "uA  "};
    case Mode::Ohm:
        return {"OH", " Ohm"};
    case Mode::Kiloohm:
        return {"OH", "kOhm"};
    case Mode::Megohm:
        return {"OH", "MOhm"};
    case Mode::Diode:
        return {"DI", "   V"};
    case Mode::Hertz:
        return {"FR", "  Hz"};
    case Mode::Kilohertz:
        return {"FR", " kHz"};
    case Mode::Megahertz:
        return {"FR", " MHz"};
    case Mode::Nanofarad:
        return {"CA", "  nF"};
    case Mode::Microfarad:
        return {"CA", "  uF"};
    case Mode::Millifarad:
        return {"CA", "  mF"};
    case Mode::Celsius:
        return {"TE", "   C"};
    case Mode::Fahrenheit:
        return {"TE", "   F"};
    default:
        return {nullptr, nullptr};
    }
}

// "-1.234", "0.050", "O.L": the digits the meter shows, at most five.
std::string valueText(const SimulatedShow& show)
{
    const std::string overload = show.value < 0 ? "-O.L" : "O.L";
    if (show.overload)
        return overload;
    const int decimals = std::clamp(show.decimals, 0, 4);
    const long count = std::lround(std::fabs(show.value) * std::pow(10.0, decimals));
    std::string digits = std::to_string(count);
    if (int(digits.size()) <= decimals)
        digits.insert(0, std::size_t(decimals + 1) - digits.size(), '0');
    if (digits.size() > 5) // more than the display holds
        return overload;
    if (decimals > 0)
        digits.insert(digits.size() - std::size_t(decimals), ".");
    return show.value < 0 ? "-" + digits : digits;
}

} // namespace

std::vector<std::uint8_t> encodeAscii14PolledAnswer(const SimulatedShow& show)
{
    const Answer answer = answerFor(show.mode);
    if (answer.function == nullptr)
        return {};
    const std::string value = valueText(show);
    std::string text = answer.function;
    text += std::string(7 - value.size(), ' ') + value;
    text += answer.unit;
    text += '\r';
    return {text.begin(), text.end()};
}
