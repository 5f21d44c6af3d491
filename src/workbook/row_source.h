#pragma once

// The rows an export copies, read through the same texts the readings list shows.

#include "core/reading_row.h"

#include <cstdint>
#include <functional>

struct RowSource {
    std::function<std::uint64_t()> rowCount;
    std::function<RowTexts(std::uint64_t row)> rowTexts; // row from 0
};
