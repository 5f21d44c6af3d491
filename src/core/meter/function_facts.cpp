#include "core/meter/function_facts.h"

#include "core/meter/frame_decoder.h"
#include "core/meter/scaled_count.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Literals: the texts are static data, and a copy of one allocates nothing.
#define S(text) QStringLiteral(text)

// By mode index: label, unit, quantity, power of ten of the unit, scales, dial fit.
// A resistance is fitted to the dial by its value: a negative one takes the first scale.
// clang-format off
using Q = Quantity;
const std::array<FunctionFacts, ModeCount> Functions = {{
    {S("no define"),   QString(),    Q::None,                  0, {0, 0},   DialFit::Magnitude},
    {S("DCV V"),       S("V"),       Q::DcVoltage,             0, {1, 4},   DialFit::Magnitude},
    {S("DCV mV"),      S("mV"),      Q::DcVoltage,            -3, {5, 5},   DialFit::Magnitude},
    {S("ACV V"),       S("V"),       Q::AcVoltage,             0, {6, 9},   DialFit::Magnitude},
    {S("ACV mV"),      S("mV"),      Q::AcVoltage,            -3, {10, 10}, DialFit::Magnitude},
    {S("DCA A"),       S("A"),       Q::DcCurrent,             0, {11, 11}, DialFit::Magnitude},
    {S("DCA mA"),      S("mA"),      Q::DcCurrent,            -3, {12, 13}, DialFit::Magnitude},
    {S("DCA uA"),      S("uA"),      Q::DcCurrent,            -6, {14, 15}, DialFit::Magnitude},
    {S("ACA A"),       S("A"),       Q::AcCurrent,             0, {16, 18}, DialFit::Magnitude},
    {S("ACA mA"),      S("mA"),      Q::AcCurrent,            -3, {19, 20}, DialFit::Magnitude},
    {S("ACA uA"),      S("uA"),      Q::AcCurrent,            -6, {21, 22}, DialFit::Magnitude},
    {S("OHM \u03A9"),  S("\u03A9"),  Q::Resistance,            0, {23, 23}, DialFit::Value},
    {S("OHM K\u03A9"), S("K\u03A9"), Q::Resistance,            3, {24, 26}, DialFit::Value},
    {S("OHM M\u03A9"), S("M\u03A9"), Q::Resistance,            6, {27, 28}, DialFit::Value},
    {S("CAP nF"),      S("nF"),      Q::Capacitance,          -9, {29, 31}, DialFit::Magnitude},
    {S("CAP uF"),      S("uF"),      Q::Capacitance,          -6, {32, 34}, DialFit::Magnitude},
    {S("FRE Hz"),      S("Hz"),      Q::Frequency,             0, {35, 37}, DialFit::Magnitude},
    {S("FRE KHz"),     S("KHz"),     Q::Frequency,             3, {38, 40}, DialFit::Magnitude},
    {S("FRE MHz"),     S("MHz"),     Q::Frequency,             6, {41, 41}, DialFit::Magnitude},
    {S("DUTY"),        S("DUTY"),    Q::Duty,                  0, {42, 42}, DialFit::Magnitude},
    {S("DIODE"),       S("DIODE"),   Q::Diode,                 0, {43, 43}, DialFit::Magnitude},
    {S("\u03A9"),      S("\u03A9"),  Q::Continuity,            0, {44, 44}, DialFit::Value},
    {S("TMP \u2103"),  S("\u2103"),  Q::TemperatureCelsius,    0, {45, 47}, DialFit::Magnitude},
    {S("TMP \u2109"),  S("\u2109"),  Q::TemperatureFahrenheit, 0, {48, 50}, DialFit::Magnitude},
    {S("CAP mF"),      S("mF"),      Q::Capacitance,          -3, {51, 52}, DialFit::Magnitude},
    {S("POWER W"),     S("W"),       Q::Power,                 0, {53, 55}, DialFit::Magnitude},
    {S("LOOP %"),      S("%"),       Q::LoopPercent,           0, {56, 56}, DialFit::Magnitude},
    {S("hFE"),         S("hFE"),     Q::TransistorGain,        0, {57, 57}, DialFit::Magnitude},
}};

// By quantity: name, id, base unit, the base unit as Home Assistant spells it, its
// device class. Home Assistant's voltage, current, frequency, temperature and power
// classes take these units; resistance, capacitance and duty have none.
const std::array<QuantityFacts, QuantityCount> Quantities = {{
    {S("no define"),       S("none"),          QString(),   QString(),    QString()},
    {S("DC voltage"),      S("dc_voltage"),    S("V"),      S("V"),       S("voltage")},
    {S("AC voltage"),      S("ac_voltage"),    S("V"),      S("V"),       S("voltage")},
    {S("DC current"),      S("dc_current"),    S("A"),      S("A"),       S("current")},
    {S("AC current"),      S("ac_current"),    S("A"),      S("A"),       S("current")},
    {S("resistance"),      S("resistance"),    S("\u03A9"), S("\u03A9"),  QString()},
    {S("capacitance"),     S("capacitance"),   S("F"),      S("F"),       QString()},
    {S("frequency"),       S("frequency"),     S("Hz"),     S("Hz"),      S("frequency")},
    {S("duty cycle"),      S("duty"),          S("%"),      S("%"),       QString()},
    {S("diode"),           S("diode"),         S("V"),      S("V"),       S("voltage")},
    {S("continuity"),      S("continuity"),    S("\u03A9"), S("\u03A9"),  QString()},
    {S("temperature \u00B0C"), S("temperature_c"), S("\u2103"), S("\u00B0C"), S("temperature")},
    {S("temperature \u00B0F"), S("temperature_f"), S("\u2109"), S("\u00B0F"), S("temperature")},
    {S("power"),           S("power"),         S("W"),      S("W"),       S("power")},
    {S("loop"),            S("loop"),          S("%"),      S("%"),       QString()},
    {S("hFE"),             S("hfe"),           S("hFE"),    S("hFE"),     QString()},
}};
// clang-format on

#undef S

} // namespace

bool isKnownMode(ModeIndex mode)
{
    return mode < ModeCount;
}

const FunctionFacts& functionFacts(ModeIndex mode)
{
    return Functions[isKnownMode(mode) ? mode : Mode::None];
}

const QuantityFacts& quantityFacts(Quantity quantity)
{
    const auto at = std::size_t(quantity);
    return Quantities[at < Quantities.size() ? at : 0];
}

std::optional<ModeIndex> modeForLabel(QStringView label)
{
    for (std::size_t m = 0; m < Functions.size(); ++m) {
        if (Functions[m].label == label)
            return ModeIndex(m);
    }
    return std::nullopt;
}

double baseValue(double value, int power)
{
    return scaledByPowerOfTen(value, power);
}

double valueInPower(double baseValue, int power)
{
    return scaledByPowerOfTen(baseValue, -power);
}

double readingBaseValue(const MeterReading& reading)
{
    if (isOverload(reading.value))
        return reading.value > 0 ? std::numeric_limits<double>::infinity()
                                 : -std::numeric_limits<double>::infinity();
    return baseValue(reading.value, functionFacts(reading.mode).power);
}

int decimalsInPower(int decimals, int power, int target)
{
    return std::max(0, decimals - power + target);
}
