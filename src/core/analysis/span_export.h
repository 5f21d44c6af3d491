#pragma once

// A stretch of a series written back in the one record schema, as csv: the header
// and exactly the span's rows, each as the recorder writes it.

#include "core/analysis/recording_series.h"
#include "core/record/local_time.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The local date and time of a UTC instant at an offset, in the recording's fields.
LocalTime localTimeAt(std::int64_t utcMs, int utcOffsetMin);

// The row of reading `i`, with its line break.
QString seriesCsvLine(const Series& series, std::size_t i);

// Header and rows first..last, both included (in either order).
QString seriesCsv(const Series& series, std::size_t first, std::size_t last);
