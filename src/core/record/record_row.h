#pragma once

// One record, one field set in one order, for every output (the journal, the
// headless recorder's lines, the broker's payload): local date and time with its
// UTC offset, index, the value text as the readings list shows it, the number
// (empty or null for an overload), the function's label and its unit. Texts come
// from the list's own row-text functions, so a file and the window never disagree.

#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"

#include <QString>

#include <cstdint>

enum class RecordFormat {
    Tsv,    // tab-separated, header line
    Csv,    // comma-separated (RFC 4180 quoting), header line
    Jsonl,  // one JSON object a line, no header
    Influx, // InfluxDB line protocol, nanosecond timestamps, no header
};

// What happened to the line, written between the rows.
enum class LineEvent {
    Lost,     // the adapter hung up; the reason comes with it
    Restored, // reading resumed
};

// The header line with its line break; empty for jsonl and influx.
QString recordHeader(RecordFormat format);

// One row with its line break. `meter` is a tag of the influx line when not empty
// (the other formats have no such field).
QString recordLine(RecordFormat format, const LocalTime& time, std::uint64_t index,
                   const MeterReading& reading, const QString& meter = {});

// A note in the stream: a "# ..." comment line in tsv, csv and influx, an event
// object in jsonl. `reason` may be empty.
QString recordEventLine(RecordFormat format, const LocalTime& time, LineEvent event,
                        const QString& reason = {});

// ISO 8601 local date and time with milliseconds and the UTC offset:
// 2024-03-05T09:07:03.045+01:00.
QString isoDateTime(const LocalTime& time);

// The number a reading stands for, as the meter showed it ("1.500", "-0.012");
// empty for an overload, which is no measured value.
QString numberText(const MeterReading& reading);

// A CSV field: quoted (inner quotes doubled) when it holds a comma, a quote, a line
// break or leading or trailing blanks; otherwise as it is.
QString csvField(const QString& text);

// A JSON string literal, quotes included.
QString jsonString(const QString& text);

// The function's unit ("V", "K\u03A9"); empty for no function.
QString unitText(ModeIndex mode);
