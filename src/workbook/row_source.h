#pragma once

// The rows an export copies, read through the same texts the readings list shows.

#include "core/record/reading_row.h"

#include <cstdint>
#include <functional>

struct RowSource {
    std::function<std::uint64_t()> rowCount;
    std::function<RowTexts(std::uint64_t row)> rowTexts; // row from 0
    // One column's text alone, when the source can make it cheaper than the whole
    // row (the export copies a column at a time); rowTexts is used without it.
    std::function<QString(std::uint64_t row, RowColumn column)> cellText;
};
