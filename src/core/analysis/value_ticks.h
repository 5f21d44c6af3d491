#pragma once

// Value-axis ticks on 1, 2, 5 steps, labelled with an SI prefix in the
// recording's unit: a "mV" recording reading 1500 shows "1.5 V".

#include <QString>

#include <vector>

struct ValueTick {
    double value = 0.0; // in the recording's unit
    QString label;      // "1.5 V", "500 mV", "20 ℃"
};

// The unit split into the power of ten its prefix stands for and the unit without
// it ("mV" -> -3, "V"); a unit the reader cannot split keeps power 0.
struct UnitScale {
    int power = 0;
    QString base;
};
UnitScale splitUnit(const QString& unit);

// The 1, 2 or 5 times a power of ten that puts ticks at least `minSpacingPx` apart.
double valueTickStep(double low, double high, double heightPx, double minSpacingPx);

// Ticks within [low, high].
std::vector<ValueTick> valueTicks(double low, double high, double heightPx, const QString& unit,
                                  double minSpacingPx = 28.0);

// One value in the unit with the prefix that suits `magnitude` (both in the
// recording's unit), with `decimals` digits after the point once scaled.
QString siValueText(double value, double magnitude, int decimals, const QString& unit);
