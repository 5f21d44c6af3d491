#pragma once

// The number formats of one sheet's cells, kept as a format per column plus runs
// of rows that carry another, so a format set on a whole sheet or a long column
// costs one entry, not one per cell.

#include "workbook/cell_rules.h"

#include <cstdint>
#include <map>
#include <vector>

// An index into the workbook's table of format texts; 0 is "General".
using FormatId = std::uint16_t;
inline constexpr FormatId GeneralFormatId = 0;

class SheetFormats {
public:
    // A format given cell by cell costs a blank cell each on saving, so a block
    // that does not span whole columns is refused beyond this many cells.
    static constexpr std::int64_t MaxCellsFormattedByRow = std::int64_t(1) << 24;

    struct Run {
        std::int32_t first = 0;
        std::int32_t last = 0;
        FormatId format = GeneralFormatId;
    };

    SheetFormats();

    // Throws WorkbookError for a block beyond MaxCellsFormattedByRow.
    void assign(const CellRect& cells, FormatId format);
    FormatId formatAt(std::int32_t row, std::int32_t column) const;
    // The format of the column's cells outside its runs.
    FormatId columnFormat(std::int32_t column) const;
    // The column's runs in row order. A run of the column's own format is kept:
    // its cells were formatted one by one, and a reader that ignores column
    // formats still finds their format on them.
    std::vector<Run> runs(std::int32_t column) const;

private:
    struct RunEnd {
        std::int32_t last = 0;
        FormatId format = GeneralFormatId;
    };
    struct Column {
        FormatId format = GeneralFormatId;
        std::map<std::int32_t, RunEnd> runs; // keyed by first row; never overlapping
    };

    static void assignRun(std::map<std::int32_t, RunEnd>& runs, std::int32_t first,
                          std::int32_t last, FormatId format);

    std::vector<Column> columns_;
};
