#include "core/meter/function_facts.h"

#include <array>

namespace {

// Literals: the texts are static data, and a copy of one allocates nothing.
#define S(text) QStringLiteral(text)

// By mode index: label, unit, broker id, broker unit, device class, scales, dial fit.
// Home Assistant's voltage, current, frequency and temperature classes take these
// units; resistance, capacitance, duty, microamperes and the diode test have none.
// A resistance is fitted to the dial by its value: a negative one takes the first scale.
// clang-format off
const std::array<FunctionFacts, ModeCount> Functions = {{
    {S("no define"),   QString(),    S("none"),       QString(),    QString(),        {0, 0},   DialFit::Magnitude},
    {S("DCV V"),       S("V"),       S("dcv_v"),      S("V"),       S("voltage"),     {1, 4},   DialFit::Magnitude},
    {S("DCV mV"),      S("mV"),      S("dcv_mv"),     S("mV"),      S("voltage"),     {5, 5},   DialFit::Magnitude},
    {S("ACV V"),       S("V"),       S("acv_v"),      S("V"),       S("voltage"),     {6, 9},   DialFit::Magnitude},
    {S("ACV mV"),      S("mV"),      S("acv_mv"),     S("mV"),      S("voltage"),     {10, 10}, DialFit::Magnitude},
    {S("DCA A"),       S("A"),       S("dca_a"),      S("A"),       S("current"),     {11, 11}, DialFit::Magnitude},
    {S("DCA mA"),      S("mA"),      S("dca_ma"),     S("mA"),      S("current"),     {12, 13}, DialFit::Magnitude},
    {S("DCA uA"),      S("uA"),      S("dca_ua"),     S("\u00B5A"), QString(),        {14, 15}, DialFit::Magnitude},
    {S("ACA A"),       S("A"),       S("aca_a"),      S("A"),       S("current"),     {16, 18}, DialFit::Magnitude},
    {S("ACA mA"),      S("mA"),      S("aca_ma"),     S("mA"),      S("current"),     {19, 20}, DialFit::Magnitude},
    {S("ACA uA"),      S("uA"),      S("aca_ua"),     S("\u00B5A"), QString(),        {21, 22}, DialFit::Magnitude},
    {S("OHM \u03A9"),  S("\u03A9"),  S("ohm"),        S("\u03A9"),  QString(),        {23, 23}, DialFit::Value},
    {S("OHM K\u03A9"), S("K\u03A9"), S("ohm_k"),      S("k\u03A9"), QString(),        {24, 26}, DialFit::Value},
    {S("OHM M\u03A9"), S("M\u03A9"), S("ohm_m"),      S("M\u03A9"), QString(),        {27, 28}, DialFit::Value},
    {S("CAP nF"),      S("nF"),      S("cap_nf"),     S("nF"),      QString(),        {29, 31}, DialFit::Magnitude},
    {S("CAP uF"),      S("uF"),      S("cap_uf"),     S("\u00B5F"), QString(),        {32, 34}, DialFit::Magnitude},
    {S("FRE Hz"),      S("Hz"),      S("freq_hz"),    S("Hz"),      S("frequency"),   {35, 37}, DialFit::Magnitude},
    {S("FRE KHz"),     S("KHz"),     S("freq_khz"),   S("kHz"),     S("frequency"),   {38, 40}, DialFit::Magnitude},
    {S("FRE MHz"),     S("MHz"),     S("freq_mhz"),   S("MHz"),     S("frequency"),   {41, 41}, DialFit::Magnitude},
    {S("DUTY"),        S("DUTY"),    S("duty"),       S("%"),       QString(),        {42, 42}, DialFit::Magnitude},
    {S("DIODE"),       S("DIODE"),   S("diode"),      S("V"),       S("voltage"),     {43, 43}, DialFit::Magnitude},
    {S("\u03A9"),      S("\u03A9"),  S("continuity"), S("\u03A9"),  QString(),        {44, 44}, DialFit::Value},
    {S("TMP \u2103"),  S("\u2103"),  S("temp_c"),     S("\u00B0C"), S("temperature"), {45, 47}, DialFit::Magnitude},
    {S("TMP \u2109"),  S("\u2109"),  S("temp_f"),     S("\u00B0F"), S("temperature"), {48, 50}, DialFit::Magnitude},
    {S("CAP mF"),      S("mF"),      S("cap_mf"),     S("mF"),      QString(),        {51, 52},   DialFit::Magnitude},
    {S("POWER W"),     S("W"),       S("power_w"),    S("W"),       S("power"),       {53, 55},   DialFit::Magnitude},
    {S("LOOP %"),      S("%"),       S("loop_pct"),   S("%"),       QString(),        {56, 56},   DialFit::Magnitude},
    {S("hFE"),         S("hFE"),     S("hfe"),        S("hFE"),     QString(),        {57, 57},   DialFit::Magnitude},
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
