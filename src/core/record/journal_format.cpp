#include "core/record/journal_format.h"

#include "core/record/record_row.h"

QByteArray journalHeader()
{
    return recordHeader(RecordFormat::Tsv).toUtf8();
}

QByteArray journalLine(std::uint64_t index, const ReadingRow& row, const LocalTime& takenAt)
{
    return recordLine(RecordFormat::Tsv, takenAt, index,
                      MeterReading{row.value, row.decimals, row.mode})
        .toUtf8();
}

QString journalFileName(const LocalTime& started, int attempt)
{
    QString name = QString::asprintf("%04d-%02d-%02d_%02d-%02d-%02d", started.year, started.month,
                                     started.day, started.hour, started.minute, started.second);
    if (attempt > 0)
        name += QStringLiteral("_%1").arg(attempt);
    return name + QStringLiteral(".tsv");
}
