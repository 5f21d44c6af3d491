// The 14-byte segment frame: the display the meter would show, through the
// display's own wiring (encodeDisplay), with the marks of the function.

#include "core/meter/meter_display.h"
#include "link/encoders/simulated_show.h"

#include <limits>
#include <optional>

namespace {

using A = Annunciator;

// The marks a function lights. Diode and the second ohm mode light their symbol
// alone: the decoder takes a lit volt or ohm sign before them.
std::optional<std::vector<A>> marksFor(ModeIndex mode)
{
    switch (mode) {
    case Mode::DcVolt:
        return std::vector<A>{A::Volt, A::DC};
    case Mode::DcMillivolt:
        return std::vector<A>{A::Milli, A::Volt, A::DC};
    case Mode::AcVolt:
        return std::vector<A>{A::Volt, A::AC};
    case Mode::AcMillivolt:
        return std::vector<A>{A::Milli, A::Volt, A::AC};
    case Mode::DcAmpere:
        return std::vector<A>{A::Ampere, A::DC};
    case Mode::DcMilliampere:
        return std::vector<A>{A::Milli, A::Ampere, A::DC};
    case Mode::DcMicroampere:
        return std::vector<A>{A::Micro, A::Ampere, A::DC};
    case Mode::AcAmpere:
        return std::vector<A>{A::Ampere, A::AC};
    case Mode::AcMilliampere:
        return std::vector<A>{A::Milli, A::Ampere, A::AC};
    case Mode::AcMicroampere:
        return std::vector<A>{A::Micro, A::Ampere, A::AC};
    case Mode::Ohm:
        return std::vector<A>{A::Ohm};
    case Mode::Kiloohm:
        return std::vector<A>{A::Kilo, A::Ohm};
    case Mode::Megohm:
        return std::vector<A>{A::Mega, A::Ohm};
    case Mode::Nanofarad:
        return std::vector<A>{A::Nano, A::Farad};
    case Mode::Microfarad:
        return std::vector<A>{A::Micro, A::Farad};
    case Mode::Millifarad:
        return std::vector<A>{A::Milli, A::Farad};
    case Mode::Hertz:
        return std::vector<A>{A::Hertz};
    case Mode::Kilohertz:
        return std::vector<A>{A::Kilo, A::Hertz};
    case Mode::Megahertz:
        return std::vector<A>{A::Mega, A::Hertz};
    case Mode::Duty:
        return std::vector<A>{A::Percent};
    case Mode::Diode:
        return std::vector<A>{A::Diode};
    case Mode::SecondOhm:
        return std::vector<A>{A::Sound};
    case Mode::Celsius:
        return std::vector<A>{A::Celsius};
    case Mode::Fahrenheit:
        return std::vector<A>{A::Fahrenheit};
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<std::uint8_t> encodeFs9721Frame(const SimulatedShow& show)
{
    const auto marks = marksFor(show.mode);
    if (!marks)
        return {};
    MeterDisplay display = displayForValue(
        show.overload ? std::numeric_limits<double>::infinity() : show.value, show.decimals);
    display.with(A::Link);
    if (show.autoRange)
        display.with(A::Auto);
    for (const A mark : *marks)
        display.with(mark);
    const ReadingFrame frame = encodeDisplay(display);
    return {frame.begin(), frame.end()};
}
