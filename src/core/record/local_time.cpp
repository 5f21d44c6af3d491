#include "core/record/local_time.h"

#include <QTimeZone>

LocalTime LocalTime::fromDateTime(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    LocalTime t;
    t.year = static_cast<std::uint16_t>(date.year());
    t.month = static_cast<std::uint16_t>(date.month());
    t.dayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7); // Qt: Monday 1 .. Sunday 7
    t.day = static_cast<std::uint16_t>(date.day());
    t.hour = static_cast<std::uint16_t>(time.hour());
    t.minute = static_cast<std::uint16_t>(time.minute());
    t.second = static_cast<std::uint16_t>(time.second());
    t.milliseconds = static_cast<std::uint16_t>(time.msec());
    t.utcOffsetSeconds = dateTime.offsetFromUtc();
    return t;
}

std::int64_t LocalTime::msecsSinceEpoch() const
{
    const QDateTime at(QDate(year, month, day), QTime(hour, minute, second, milliseconds),
                       QTimeZone(int(utcOffsetSeconds)));
    return at.toMSecsSinceEpoch();
}

QString formatClock(const LocalTime& t)
{
    return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                             t.minute, t.second);
}

QString formatTimeOfDay(const LocalTime& t)
{
    return QString::asprintf("%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.milliseconds);
}
