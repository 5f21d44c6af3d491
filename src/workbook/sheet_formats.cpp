/*
 * Answers which number format a cell carries, from one format per column and a map of row runs
 * that override it. Assigning to whole columns replaces both; a smaller block is cut into each
 * column's runs. Rows and columns count from 1, so column c sits at index c - 1, and callers must
 * pass columns within the sheet.
 */
#include "workbook/sheet_formats.h"

#include "workbook/workbook_error.h"

#include <iterator>

SheetFormats::SheetFormats() : columns_(SheetColumns) {}

void SheetFormats::assign(const CellRect& cells, FormatId format)
{
    // Whole columns cost one entry each, so they bypass the cell limit, and their old runs are
    // dropped.
    if (cells.spansAllRows()) {
        for (std::int32_t c = cells.left; c <= cells.right; ++c)
            columns_[c - 1] = Column{format, {}};
        return;
    }
    if (std::int64_t(cells.rowCount()) * cells.columnCount() > MaxCellsFormattedByRow)
        throw WorkbookError(QStringLiteral("A number format can be set on whole columns or on "
                                           "at most %1 cells at a time.")
                                .arg(MaxCellsFormattedByRow));
    for (std::int32_t c = cells.left; c <= cells.right; ++c)
        assignRun(columns_[c - 1].runs, cells.top, cells.bottom, format);
}

// Cuts first..last free before inserting it, which keeps the runs disjoint: with 2..10 present,
// assigning 4..6 leaves 2..3, 4..6 and 7..10.
void SheetFormats::assignRun(std::map<std::int32_t, RunEnd>& runs, std::int32_t first,
                             std::int32_t last, FormatId format)
{
    // A run that starts above and reaches in keeps its part above, and its part
    // below when it reaches past.
    auto it = runs.lower_bound(first);
    if (it != runs.begin()) {
        auto above = std::prev(it);
        const RunEnd end = above->second;
        if (end.last >= first) {
            above->second.last = first - 1;
            if (end.last > last)
                runs.emplace(last + 1, end);
        }
    }
    // Runs that start inside go, but for their part below.
    it = runs.lower_bound(first);
    while (it != runs.end() && it->first <= last) {
        const RunEnd end = it->second;
        it = runs.erase(it);
        // Runs do not overlap, so one that reaches past last is the final one to touch the block.
        if (end.last > last) {
            runs.emplace(last + 1, end);
            break;
        }
    }
    runs.emplace(first, RunEnd{last, format});
}

FormatId SheetFormats::formatAt(std::int32_t row, std::int32_t column) const
{
    const Column& col = columns_[column - 1];
    // Only the run with the greatest first row not after row can hold it: with runs 2..3 and
    // 7..10, row 5 finds 2..3, which ends too early, and takes the column's format.
    auto it = col.runs.upper_bound(row);
    if (it != col.runs.begin()) {
        --it;
        if (it->second.last >= row)
            return it->second.format;
    }
    return col.format;
}

FormatId SheetFormats::columnFormat(std::int32_t column) const
{
    return columns_[column - 1].format;
}

std::vector<SheetFormats::Run> SheetFormats::runs(std::int32_t column) const
{
    const Column& col = columns_[column - 1];
    std::vector<Run> result;
    result.reserve(col.runs.size());
    for (const auto& [first, end] : col.runs)
        result.push_back({first, end.last, end.format});
    return result;
}
