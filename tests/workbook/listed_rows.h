#pragma once

// A list of rows held as texts, served the way the readings list serves them.

#include "core/record/reading_row.h"
#include "workbook/row_source.h"

#include <cstdint>
#include <vector>

struct ListedRows {
    std::vector<RowTexts> rows;

    RowSource source() const
    {
        return {[this] { return std::uint64_t(rows.size()); },
                [this](std::uint64_t row) { return rows.at(row); },
                {}};
    }
};
