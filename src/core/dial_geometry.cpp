/*
 * Works out where the needle of a dial ends for a reading. chooseDialRange picks a range number
 * from the value and the mode, needleValue scales and clamps the value to that range, and
 * needleEnd turns the result into a point. The range number is an index into DialScaleTable, so
 * the table's order and the numbers chooseDialRange returns have to change together.
 */
#include "core/dial_geometry.h"

#include <cmath>

namespace {

constexpr DialScale R0{167, 4, 1};   // no mode: the 0 to 4 scale, needle at 0
// From here on the last number is the value at full scale and the middle one is where the needle's
// scale ends. dialDivisor links them: for S400, 400 / 100 = 4.
constexpr DialScale S4{167, 4, 4};   // 0 to 4
constexpr DialScale S40{170, 4, 40}; // 0 to 40
constexpr DialScale S400{173, 4, 400};
constexpr DialScale S1000{175, 10, 1000};
constexpr DialScale S10{169, 10, 10};
constexpr DialScale S4000{176, 4, 4000};
constexpr DialScale S6{168, 6, 6};
constexpr DialScale S60{171, 6, 60};
constexpr DialScale S600{174, 6, 600};
constexpr DialScale S100{172, 10, 100};

bool within(double x, double limit)
{
    return -limit <= x && x <= limit;
}

} // namespace

const std::array<DialScale, DialRangeCount> DialScaleTable = {{
    R0,                        // 0
    S4,   S40,   S400,  S1000, // 1-4   DC volts
    S400,                      // 5     DC millivolts
    S4,   S40,   S400,  S1000, // 6-9   AC volts
    S400,                      // 10    AC millivolts
    S10,                       // 11    DC amperes
    S40,  S400,                // 12-13 DC milliamperes
    S400, S4000,               // 14-15 DC microamperes
    S10,  S400,  S4000,        // 16-18 AC amperes
    S40,  S400,                // 19-20 AC milliamperes
    S400, S4000,               // 21-22 AC microamperes
    S400,                      // 23    ohms
    S4,   S40,   S400,         // 24-26 kilo-ohms
    S4,   S40,                 // 27-28 megohms
    S6,   S60,   S600,         // 29-31 nanofarads
    S6,   S60,   S600,         // 32-34 microfarads
    S6,   S60,   S600,         // 35-37 hertz
    S6,   S60,   S600,         // 38-40 kilohertz
    S6,                        // 41    megahertz
    S100,                      // 42    duty
    S4,                        // 43    diode
    S400,                      // 44    second ohm mode
    S40,  S400,  S1000,        // 45-47 degrees Celsius
    S40,  S400,  S1000,        // 48-50 degrees Fahrenheit
}};

std::uint16_t chooseDialRange(double x, ModeIndex mode)
{
    switch (mode) {
    case 1:
        // The limits belong to the smaller range, and the last range takes whatever is larger:
        // 1500 gets range 4, becomes 15 after the divisor 100, and is held at 10 by needleValue.
        return within(x, 4) ? 1 : within(x, 40) ? 2 : within(x, 400) ? 3 : 4;
    case 2:
        return 5;
    case 3:
        return within(x, 4) ? 6 : within(x, 40) ? 7 : within(x, 400) ? 8 : 9;
    case 4:
        return 10;
    case 5:
        return 11;
    case 6:
        return within(x, 40) ? 12 : 13;
    case 7:
        return within(x, 400) ? 14 : 15;
    case 8:
        return within(x, 10) ? 16 : within(x, 400) ? 17 : 18;
    case 9:
        return within(x, 40) ? 19 : 20;
    case 10:
        return within(x, 400) ? 21 : 22;
    case 11:
        return 23;
    case 12:
        // So -50 gets range 24, where within() would have led to 26, and needleValue holds it at
        // -4.
        return x <= 4 ? 24 : x <= 40 ? 25 : 26; // any negative value takes the first
    case 13:
        return x <= 4 ? 27 : 28;
    case 14:
        return within(x, 6) ? 29 : within(x, 60) ? 30 : 31;
    case 15:
        return within(x, 6) ? 32 : within(x, 60) ? 33 : 34;
    case 16:
        return within(x, 6) ? 35 : within(x, 60) ? 36 : 37;
    case 17:
        return within(x, 6) ? 38 : within(x, 60) ? 39 : 40;
    case 18:
        return 41;
    case 19:
        return 42;
    case 20:
        return 43;
    case 21:
        return 44;
    case 22:
        return within(x, 40) ? 45 : within(x, 400) ? 46 : 47;
    case 23:
        return within(x, 40) ? 48 : within(x, 400) ? 49 : 50;
    default:
        return 0;
    }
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
    // 230 on range 3 is divided by 100 and puts the needle at 2.3 of 4.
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
    // Outside the table needleValue gives 0, so the angle is 0 with any n; the 4 just keeps the
    // division defined.
    const int n = range < DialRangeCount ? DialScaleTable[range].needleScale : 4;
    const double v = needleValue(range, value);
    // The needle's own constant for pi: the end points of the scale depend on it.
    const double theta = (v * 3.1415926535) / (2 * n);
    // As v goes from -n to n the needle swings from left through upright to right. The cast cuts
    // toward zero after the pivot is added: with a pivot at 100 and an offset of -0.5, x is 99,
    // while casting the offset alone would give 100.
    const int x = static_cast<int>(NeedleLength * std::sin(theta) + NeedlePivot.x());
    const int y = 1 - static_cast<int>(NeedleLength * std::cos(theta) - NeedlePivot.y());
    return {x, y};
}
