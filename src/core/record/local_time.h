#pragma once

// A local date and time with milliseconds, in the eight fields the recording keeps.

#include <QDateTime>

#include <cstdint>

struct LocalTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0; // 0 = Sunday .. 6 = Saturday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
    // Local time minus UTC, so that a written time names its instant: +3600 in
    // Paris in winter.
    std::int32_t utcOffsetSeconds = 0;

    static LocalTime fromDateTime(const QDateTime& dateTime);
    static LocalTime now() { return fromDateTime(QDateTime::currentDateTime()); }
    // Milliseconds since 1970-01-01T00:00Z, from the fields and the offset.
    std::int64_t msecsSinceEpoch() const;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// Milliseconds since local midnight.
inline std::uint32_t timeOfDayMs(const LocalTime& t)
{
    return ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.milliseconds;
}

// Status-bar clock: 2014-03-05 09:07:03.
QString formatClock(const LocalTime& time);

// Time of day with milliseconds: 09:05:07:045.
QString formatTimeOfDay(const LocalTime& time);
