#pragma once

// What the program knows about each measuring function, in one table: how the
// list, the records and the panel name it, what it measures and in which power of
// ten of that quantity's unit, and which of the scales shared by the dial and the
// graph it may be drawn on. A new function is one new row here.

#include "core/meter/mode_index.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

struct MeterReading;

// A function's scales: consecutive numbers, smallest first, in the numbering the
// dial's ranges and the graph's scales share (1..50; 0 is no scale at all).
struct ScaleSpan {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// How the dial picks among a function's scales: by the reading's magnitude (a
// negative reading swings left on the scale its size needs), or by its value
// alone, so that any negative reading takes the first scale.
enum class DialFit : std::uint8_t { Magnitude, Value };

// What a function measures. Functions that differ only in their unit's prefix
// ("DCV V", "DCV mV") measure one quantity, so an autorange does not change it.
// Celsius and Fahrenheit stay apart: they differ by more than a power of ten.
enum class Quantity : std::uint8_t {
    None, // no measuring function
    DcVoltage,
    AcVoltage,
    DcCurrent,
    AcCurrent,
    Resistance,
    Capacitance,
    Frequency,
    Duty,
    Diode,
    Continuity,
    TemperatureCelsius,
    TemperatureFahrenheit,
    Power,
    LoopPercent,
    TransistorGain,
};
inline constexpr int QuantityCount = 16;

struct QuantityFacts {
    QString name;        // "DC voltage"
    QString id;          // the short id discovery uses: "dc_voltage"
    QString unit;        // the base unit, as the records write units: "V", "\u03A9", "\u2103"
    QString brokerUnit;  // the base unit as Home Assistant spells it: "\u00B0C"
    QString deviceClass; // Home Assistant's; empty: it has none for the quantity
};

struct FunctionFacts {
    QString label; // the long name: the list's Type column, the records' function
    QString unit;  // as the panel and the records write it; empty for no function
    Quantity quantity = Quantity::None;
    std::int8_t power = 0; // the unit is 10^power of the quantity's base unit: mV -3
    ScaleSpan scales;
    DialFit dialFit = DialFit::Magnitude;
};

// True for the modes the table has a row for.
bool isKnownMode(ModeIndex mode);

// The facts of `mode`; an unknown mode gets those of Mode::None.
const FunctionFacts& functionFacts(ModeIndex mode);

// The facts of `quantity`; one outside the enum gets those of Quantity::None.
const QuantityFacts& quantityFacts(Quantity quantity);

// The mode whose label is `label` as the records write it ("DCV mV"); none for
// a label the table does not have.
std::optional<ModeIndex> modeForLabel(QStringView label);

// `value` as shown in a unit 10^power of the base unit, in the base unit: scaled by
// an exact power of ten (12.34 mV -> 0.01234 V). Infinities and NaN stay as they are.
double baseValue(double value, int power);
// The reverse: a value in the base unit, in the unit 10^power of it.
double valueInPower(double baseValue, int power);

// A reading's value in its quantity's base unit; an overload gives ±infinity.
double readingBaseValue(const MeterReading& reading);

// The decimals a value shown with `decimals` in a unit 10^power needs in a unit
// 10^target (12.34 mV in V: 5); never below 0.
int decimalsInPower(int decimals, int power, int target);
