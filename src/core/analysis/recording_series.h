#pragma once

// A recording read back from a file: the readings of each quantity in their own
// series, in the quantity's base unit (one unit to a plot, and an autorange from
// "DCV V" to "DCV mV" no break), the line's lost and restored notes, and what the
// reader had to skip. Readings are held as columns, not as rows of texts, so that
// a million of them stay near 28 bytes each.

#include "core/meter/function_facts.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// An overload has no measured value; it is kept, at the edge its sign points to.
inline constexpr double OverloadHigh = std::numeric_limits<double>::infinity();
inline constexpr double OverloadLow = -std::numeric_limits<double>::infinity();

// A function as a recording names it, and the power of ten its unit is of the
// quantity's base unit ("DCV mV", "mV", -3).
struct ShownUnit {
    QString function;
    QString unit;
    int power = 0;

    friend bool operator==(const ShownUnit&, const ShownUnit&) = default;
};

// What a reading's function and unit, as written, say: its quantity, its base
// unit and how it was shown. A function the table does not know (or a unit that
// is not the table's for it) is kept apart, in its unit as written: quantity None.
struct ReadingKind {
    Quantity quantity = Quantity::None;
    QString baseUnit;
    ShownUnit shown;
};
ReadingKind readingKind(const QString& function, const QString& unit);

// The readings of one quantity, in the order they were recorded.
struct Series {
    Quantity quantity = Quantity::None;
    QString unit;                            // the base unit the values are in: "V"
    std::vector<ShownUnit> shownUnits;       // the functions its readings were shown in
    std::vector<std::int64_t> timeMs;        // UTC, ms since 1970
    std::vector<double> value;               // in `unit`; ±infinity for an overload
    std::vector<std::uint8_t> decimals;      // as the meter showed the value, in its unit
    std::vector<std::uint8_t> shownAs;       // per reading, its entry in shownUnits
    std::vector<std::uint64_t> index;        // the row's running number as written
    std::vector<std::int16_t> utcOffsetMin;  // local time as recorded = UTC + this
    std::vector<std::uint32_t> breaksBefore; // sorted: the trace breaks before these

    std::size_t size() const { return timeMs.size(); }
    bool breaksBeforeIndex(std::size_t i) const;

    // The functions met, as the chooser names the series: "DCV V / DCV mV".
    QString label() const;
    // How reading `i` was shown; a series without shown units is shown in `unit`.
    ShownUnit shownUnit(std::size_t i) const;
    // The power of ten of the unit reading `i` was shown in.
    int shownPower(std::size_t i) const;
    // Reading `i` in the unit it was shown in (12.34 for 0.01234 V shown in mV).
    double shownValue(std::size_t i) const;
    // The entry of `shown` in shownUnits, added when first met.
    std::uint8_t shownIndex(const ShownUnit& shown);
    // Appends a reading given as it was shown (±infinity for an overload).
    void append(std::int64_t time, std::int16_t offsetMin, double shownValue,
                std::uint8_t shownDecimals, std::uint64_t rowIndex, std::uint8_t shownEntry);
    void reserve(std::size_t readings);
    void shrinkToFit();
};

// A note written between the rows.
struct RecordingEvent {
    std::int64_t timeMs = 0;
    std::int16_t utcOffsetMin = 0;
    bool lost = false; // line lost; otherwise restored
    QString reason;
};

struct RecordingSeries {
    std::vector<Series> series;
    std::vector<RecordingEvent> events;
    // What the reader said once about the file ("line 8123: not a number").
    QStringList problems;

    std::size_t readingCount() const;
    // The position of the series for readings of `kind`, made when first met.
    std::size_t seriesFor(const ReadingKind& kind);
};

// The first reading at or after `timeMs` (size() when none).
std::size_t firstAtOrAfter(const Series& series, std::int64_t timeMs);
// The reading nearest `timeMs`; size() for an empty series.
std::size_t nearestReading(const Series& series, std::int64_t timeMs);
