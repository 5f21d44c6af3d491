#pragma once

// One row of the readings list, kept compact (no strings), and the four texts it
// shows. The list, the text export and the workbook export all make their texts
// here, so the screen and both files always agree.

#include "core/meter/frame_decoder.h"

#include <QString>

#include <cstdint>

struct ReadingRow {
    double value = 0.0;
    std::uint32_t timeOfDayMs = 0; // when the row was added: ms since local midnight
    std::uint8_t decimals = 0;
    ModeIndex mode = 0;
};
static_assert(sizeof(ReadingRow) <= 16, "a row stays compact: a million rows in 16 MB");

// The list's columns, in order.
enum class RowColumn { Index, Value, Type, Time };

struct RowTexts {
    QString index; // the running row number
    QString value; // "1.500", "0L", "-0L"
    QString type;  // the measuring function's label: "DCV V"
    QString time;  // time of day the row was added: "08:07:06:050"
};

inline constexpr std::uint32_t MsPerDay = 24u * 60u * 60u * 1000u;

// The value as the meter showed it: an overload reads "0L" (or "-0L"), every
// other value by its decimal count.
QString valueText(double value, int decimals);

// HH:MM:SS:mmm of a time of day in milliseconds since midnight.
QString timeOfDayText(std::uint32_t timeOfDayMs);

// The label of a mode; "no define" for one outside the table.
QString modeLabel(ModeIndex mode);

RowTexts rowTexts(std::uint64_t index, const ReadingRow& row);
// One of the four texts, made alone (a view or an export that wants one column).
QString rowText(std::uint64_t index, const ReadingRow& row, RowColumn column);

// The row of a reading whose frame arrived at `takenAtMs` (since local midnight).
inline ReadingRow rowFor(const MeterReading& reading, std::uint32_t takenAtMs)
{
    return {reading.value, takenAtMs, reading.decimals, reading.mode};
}
