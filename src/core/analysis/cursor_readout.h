#pragma once

// The A–B cursors' readout as lines of text, one per cursor and one for the span:
//   A 12:03:04.512 4.235 V
//   B 12:09:10.003 3.902 V
//   Δt 6 min 5.491 s  ΔV -0.333 V
//   span 731 readings  min 3.850 V  max 4.500 V  mean 4.101 V  σ 0.182 V  ∫ 0.4157 V·h
// Values carry the recording's decimals; times are local as recorded. A reading
// is written in the unit it was shown in; a difference and the span's figures in
// the finest unit among their readings (an autorange from V to mV: in mV).

#include "core/analysis/recording_series.h"
#include "core/analysis/span_statistics.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

// "6 min 5.491 s", "2 h 0 min 0.000 s", "1 d 3 h 4 min 5.000 s", "0.250 s".
QString durationText(std::int64_t ms);

// A value with a fixed number of decimals and the unit: "4.235 V"; "0L" for an overload.
QString valueWithUnit(double value, int decimals, const QString& unit);

// The integral with four significant digits: "0.4157 V·h", "12.34 A·h".
QString integralText(double unitHours, const QString& unit);

// The cursor's line: "A 12:03:04.512 4.235 V".
QString cursorLine(QChar name, const Series& series, std::size_t index);

QString deltaLine(const Series& series, std::size_t a, std::size_t b);
// The figures, in the base unit, written in `unit`, 10^statistics.power of it.
QString spanLine(const SpanStatistics& statistics, const QString& unit);

// The lines for the cursors placed so far: none, A alone, or A and B with the span.
QStringList cursorReadout(const Series& series, std::optional<std::size_t> a,
                          std::optional<std::size_t> b);
