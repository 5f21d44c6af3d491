#include "core/geometry/dial_geometry.h"

#include "core/meter/function_facts.h"

#include <cmath>

namespace {

constexpr DialScale R0{PictureId::Dial4, 4, 1};    // no mode: the 0 to 4 scale, needle at 0
constexpr DialScale S4{PictureId::Dial4, 4, 4};    // 0 to 4
constexpr DialScale S40{PictureId::Dial40, 4, 40}; // 0 to 40
constexpr DialScale S400{PictureId::Dial400, 4, 400};
constexpr DialScale S1000{PictureId::Dial1000, 10, 1000};
constexpr DialScale S10{PictureId::Dial10, 10, 10};
constexpr DialScale S4000{PictureId::Dial4000, 4, 4000};
constexpr DialScale S6{PictureId::Dial6, 6, 6};
constexpr DialScale S60{PictureId::Dial60, 6, 60};
constexpr DialScale S600{PictureId::Dial600, 6, 600};
constexpr DialScale S100{PictureId::Dial100, 10, 100};

bool within(double x, double limit)
{
    return -limit <= x && x <= limit;
}

} // namespace

const std::array<DialScale, DialRangeCount> DialScaleTable = {{
    R0,                         // 0
    S4,    S40,   S400,  S1000, // 1-4   DC volts
    S400,                       // 5     DC millivolts
    S4,    S40,   S400,  S1000, // 6-9   AC volts
    S400,                       // 10    AC millivolts
    S10,                        // 11    DC amperes
    S40,   S400,                // 12-13 DC milliamperes
    S400,  S4000,               // 14-15 DC microamperes
    S10,   S400,  S4000,        // 16-18 AC amperes
    S40,   S400,                // 19-20 AC milliamperes
    S400,  S4000,               // 21-22 AC microamperes
    S400,                       // 23    ohms
    S4,    S40,   S400,         // 24-26 kilo-ohms
    S4,    S40,                 // 27-28 megohms
    S6,    S60,   S600,         // 29-31 nanofarads
    S6,    S60,   S600,         // 32-34 microfarads
    S6,    S60,   S600,         // 35-37 hertz
    S6,    S60,   S600,         // 38-40 kilohertz
    S6,                         // 41    megahertz
    S100,                       // 42    duty
    S4,                         // 43    diode
    S400,                       // 44    second ohm mode
    S40,   S400,  S1000,        // 45-47 degrees Celsius
    S40,   S400,  S1000,        // 48-50 degrees Fahrenheit
    S6,    S60,                 // 51-52 millifarads
    S40,   S400,  S4000,        // 53-55 watts
    S100,                       // 56    4-20 mA loop percent
    S1000,                      // 57    hFE
}};

std::uint16_t chooseDialRange(double x, ModeIndex mode)
{
    const FunctionFacts& facts = functionFacts(mode);
    const ScaleSpan span = facts.scales;
    for (std::uint16_t i = span.first; i < span.last; ++i) {
        const double top = DialScaleTable[i].rangeTop;
        if (facts.dialFit == DialFit::Value ? x <= top : within(x, top))
            return i;
    }
    return span.last;
}

double dialDivisor(double rangeTop)
{
    return rangeTop <= 10 ? 1.0 : rangeTop <= 100 ? 10.0 : rangeTop <= 1000 ? 100.0 : 1000.0;
}

double needleValue(std::uint16_t range, double value)
{
    if (range == 0 || range >= DialRangeCount)
        return 0.0;
    const DialScale& scale = DialScaleTable[range];
    const double divisor = dialDivisor(scale.rangeTop);
    double v = divisor == 1.0 ? value : value / divisor;
    const double n = scale.needleScale;
    if (v > n)
        v = n;
    if (v < -n)
        v = -n;
    return v;
}

QPoint needleEnd(std::uint16_t range, double value)
{
    const int n = range < DialRangeCount ? DialScaleTable[range].needleScale : 4;
    const double v = needleValue(range, value);
    // The needle's own constant for pi: the end points of the scale depend on it.
    const double theta = (v * 3.1415926535) / (2 * n);
    const int x = static_cast<int>(NeedleLength * std::sin(theta) + NeedlePivot.x());
    const int y = 1 - static_cast<int>(NeedleLength * std::cos(theta) - NeedlePivot.y());
    return {x, y};
}
