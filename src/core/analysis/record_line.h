#pragma once

// One line of a recording in the one record schema, parsed: a reading, a note of a
// lost or restored line, the header, or a line that is none of them and why. The
// same parser serves the journal and every text format orvex-record writes.

#include "core/analysis/recording_series.h"
#include "core/record/record_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

enum class RecordLineKind {
    Reading,
    Event,
    Header,
    Skip, // blank, or a comment that is no event
    Bad,
};

struct RecordLine {
    RecordLineKind kind = RecordLineKind::Skip;
    std::int64_t timeMs = 0; // UTC
    std::int16_t utcOffsetMin = 0;
    double value = 0.0; // ±infinity for an overload
    std::uint8_t decimals = 0;
    std::uint64_t index = 0; // the row's running number as written
    QByteArray function;     // UTF-8, as written
    QByteArray unit;
    bool lost = false; // an event: line lost, otherwise restored
    QString reason;    // an event's reason
    QString why;       // a bad line: what is wrong with it
};

// Parses one line without its line break (a trailing '\r' is allowed).
RecordLine parseRecordLine(RecordFormat format, QByteArrayView line);

// The format a recording is written in, from its first line that is not blank; none
// for a format the reader does not know.
std::optional<RecordFormat> detectRecordFormat(QByteArrayView firstLine);

// The formats the reader opens, for a refusal: "tsv (the journal), csv, jsonl".
QString knownRecordFormats();

// "2024-03-05T09:07:03.045+01:00" to UTC milliseconds and the offset in minutes.
bool parseIsoDateTime(QByteArrayView text, std::int64_t& utcMs, std::int16_t& offsetMin);

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day);
