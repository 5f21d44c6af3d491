#pragma once

// A recording read back from a file: the readings of each measuring function in
// their own series (one unit to a plot), the line's lost and restored notes, and
// what the reader had to skip. Readings are held as columns, not as rows of texts,
// so that a million of them stay near 27 bytes each.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// An overload has no measured value; it is kept, at the edge its sign points to.
inline constexpr double OverloadHigh = std::numeric_limits<double>::infinity();
inline constexpr double OverloadLow = -std::numeric_limits<double>::infinity();

// The readings of one measuring function, in the order they were recorded.
struct Series {
    QString function;                        // "DCV V"
    QString unit;                            // "V"
    std::vector<std::int64_t> timeMs;        // UTC, ms since 1970
    std::vector<double> value;               // ±infinity for an overload
    std::vector<std::uint8_t> decimals;      // as the meter showed the value
    std::vector<std::uint64_t> index;        // the row's running number as written
    std::vector<std::int16_t> utcOffsetMin;  // local time as recorded = UTC + this
    std::vector<std::uint32_t> breaksBefore; // sorted: the trace breaks before these

    std::size_t size() const { return timeMs.size(); }
    bool breaksBeforeIndex(std::size_t i) const;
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
    // The series for a function and unit, made when first met.
    Series& seriesFor(const QString& function, const QString& unit);
};

// The first reading at or after `timeMs` (size() when none).
std::size_t firstAtOrAfter(const Series& series, std::int64_t timeMs);
// The reading nearest `timeMs`; size() for an empty series.
std::size_t nearestReading(const Series& series, std::int64_t timeMs);
