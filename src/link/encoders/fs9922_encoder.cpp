// The 14-byte ASCII frame with its four bytes of marks and a bargraph byte.

#include "link/encoders/simulated_show.h"

#include <cmath>
#include <optional>

namespace {

struct Mark {
    std::size_t index; // 0-based: the mark bytes are 7..10
    std::uint8_t bit;
};

constexpr Mark Auto{7, 0x20}, Dc{7, 0x10}, Ac{7, 0x08}, Hold{7, 0x02}, BarShown{7, 0x01};
constexpr Mark Nano{8, 0x02};
constexpr Mark Micro{9, 0x80}, Milli{9, 0x40}, Kilo{9, 0x20}, Mega{9, 0x10};
constexpr Mark Beep{9, 0x08}, DiodeMark{9, 0x04}, Percent{9, 0x02};
constexpr Mark Volt{10, 0x80}, Ampere{10, 0x40}, Ohm{10, 0x20}, Hfe{10, 0x10};
constexpr Mark Hertz{10, 0x08}, Farad{10, 0x04}, Celsius{10, 0x02}, Fahrenheit{10, 0x01};

std::optional<std::vector<Mark>> marksFor(ModeIndex mode)
{
    using V = std::vector<Mark>;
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
    case Mode::TransistorGain:
        return V{Hfe};
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<std::uint8_t> encodeFs9922Frame(const SimulatedShow& show)
{
    const std::optional<std::vector<Mark>> marks = marksFor(show.mode);
    if (!marks)
        return {};
    std::vector<std::uint8_t> frame = {'+', '0', '0', '0', '0', ' ',  '0',
                                       0,   0,   0,   0,   0,   '\r', '\n'};

    const int decimals = show.decimals >= 0 && show.decimals <= 3 ? show.decimals : 0;
    const double scaled = std::round(std::fabs(show.value) * std::pow(10.0, decimals));
    const bool overload = show.overload || !std::isfinite(scaled) || scaled > 9999.0;
    if (overload) {
        frame[1] = '?';
        frame[2] = '0';
        frame[3] = ':';
        frame[4] = '?';
        frame[6] = '2'; // the display reads " 0.L "
    } else {
        int n = int(scaled);
        for (std::size_t i = 4; i >= 1; --i, n /= 10)
            frame[i] = std::uint8_t('0' + n % 10);
        if (show.value < 0.0 && scaled != 0.0)
            frame[0] = '-';
        static constexpr char pointCodes[4] = {'0', '4', '2', '1'}; // by decimals
        frame[6] = std::uint8_t(pointCodes[decimals]);
        // The bargraph follows the reading: 40 segments for the full four digits.
        frame[7] |= BarShown.bit;
        frame[11] = std::uint8_t(int(scaled) * 40 / 10000);
        if (frame[0] == '-')
            frame[11] |= 0x80;
    }
    auto light = [&frame](Mark m) { frame[m.index] |= m.bit; };
    if (show.autoRange)
        light(Auto);
    if (show.hold)
        light(Hold);
    for (const Mark m : *marks)
        light(m);
    return frame;
}
