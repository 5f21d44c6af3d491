#pragma once

// The journal: every recorded row, appended to a tab-separated UTF-8 file as it is
// recorded, so that a crash or a power cut does not lose the recording. Its rows
// are the record rows every output shares (core/record_row.h), in tsv.

#include "core/record/local_time.h"
#include "core/record/reading_row.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The header line, with its line break.
QByteArray journalHeader();

// One row: time with its UTC offset, index, value as the list shows it, number
// (empty for an overload), function and unit, with its line break.
QByteArray journalLine(std::uint64_t index, const ReadingRow& row, const LocalTime& takenAt);

// The file a recording started at `started` goes to: "2026-12-17_09-05-03.tsv";
// `attempt` > 0 tells apart two recordings started within the same second.
QString journalFileName(const LocalTime& started, int attempt = 0);
