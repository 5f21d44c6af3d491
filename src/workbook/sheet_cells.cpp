/*
 * Keeps one sheet's values as a list of small records per column, with the text bytes in a shared
 * pool. Writes only append, even when they overwrite or clear a cell; a row that does not rise
 * marks the column unordered, and the next read through column() sorts it and drops superseded
 * records. Records refer to texts by offset, so the pool may grow and move, but bytes already
 * referred to must stay in place.
 */
#include "workbook/sheet_cells.h"

#include "workbook/workbook_error.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Longer texts count as 65535 rather than wrapping round to a small length.
std::uint16_t saturated(qsizetype length)
{
    return std::uint16_t(std::min<qsizetype>(length, std::numeric_limits<std::uint16_t>::max()));
}

} // namespace

SheetCells::Column& SheetCells::columnAt(std::int32_t row, std::int32_t column)
{
    Column& col = columns_[column];
    // An equal row counts as out of order too: rows 2, 3, 3 hold a duplicate that column() must
    // drop.
    if (!col.cells.empty() && row <= col.cells.back().row)
        col.ordered = false;
    return col;
}

void SheetCells::append(std::int32_t row, std::int32_t column, const Cell& cell)
{
    Column& col = columnAt(row, column);
    col.cells.push_back(cell);
    col.cells.back().row = row;
}

void SheetCells::putNumber(std::int32_t row, std::int32_t column, double value,
                           qsizetype typedLength)
{
    Cell cell;
    cell.kind = Kind::Number;
    cell.typedLength = saturated(typedLength);
    cell.number = value;
    append(row, column, cell);
}

// Appends an Empty record instead of erasing, so that it supersedes an earlier value once column()
// runs.
void SheetCells::clear(std::int32_t row, std::int32_t column)
{
    Cell cell;
    cell.number = 0.0;
    append(row, column, cell);
}

void SheetCells::putText(std::int32_t row, std::int32_t column, QStringView text)
{
    Column& col = columnAt(row, column);
    const std::size_t start = pool_.size();
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        pool_.push_back(char(c.unicode()));
    }
    if (!ascii) {
        pool_.resize(start);
        const QByteArray utf8 = text.toUtf8();
        pool_.append(utf8.constData(), std::size_t(utf8.size()));
    }
    const std::size_t size = pool_.size() - start;
    // Offsets are 32-bit and a terminating zero is still to come; a refused text leaves the pool
    // as it was.
    if (pool_.size() + 1 > std::numeric_limits<std::uint32_t>::max()) {
        pool_.resize(start);
        throw WorkbookError(QStringLiteral("The workbook's texts are too large."));
    }

    Cell cell;
    cell.kind = Kind::Text;
    cell.typedLength = saturated(text.size());
    // The new bytes already sit at the pool's end, so a repeat of the column's last text cuts them
    // off and points at the earlier copy.
    if (col.hasLastText && col.lastTextSize == size &&
        std::memcmp(pool_.data() + col.lastTextOffset, pool_.data() + start, size) == 0) {
        pool_.resize(start);
        cell.text = {col.lastTextOffset, col.lastTextSize};
    } else {
        pool_.push_back('\0');
        cell.text = {std::uint32_t(start), std::uint32_t(size)};
        col.hasLastText = true;
        col.lastTextOffset = cell.text.offset;
        col.lastTextSize = cell.text.size;
    }
    cell.row = row;
    col.cells.push_back(cell);
}

std::vector<std::int32_t> SheetCells::columns() const
{
    std::vector<std::int32_t> result;
    result.reserve(columns_.size());
    for (const auto& entry : columns_)
        result.push_back(entry.first);
    return result;
}

const std::vector<SheetCells::Cell>& SheetCells::column(std::int32_t column)
{
    Column& col = columns_[column];
    if (!col.ordered) {
        // A stable sort keeps writes to one row in their order of arrival: rows 3, 2, 3 become 2,
        // 3, the latter with the third write's value.
        std::stable_sort(col.cells.begin(), col.cells.end(),
                         [](const Cell& a, const Cell& b) { return a.row < b.row; });
        // Of several writes to one cell the last stands.
        auto kept = col.cells.begin();
        for (auto it = col.cells.begin(); it != col.cells.end(); ++it) {
            if (std::next(it) != col.cells.end() && std::next(it)->row == it->row)
                continue;
            *kept++ = *it;
        }
        col.cells.erase(kept, col.cells.end());
        col.ordered = true;
    }
    return col.cells;
}

qsizetype SheetCells::widestText(std::int32_t column)
{
    qsizetype widest = 0;
    for (const Cell& cell : this->column(column))
        widest = std::max<qsizetype>(widest, cell.kind == Kind::Empty ? 0 : cell.typedLength);
    return widest;
}
