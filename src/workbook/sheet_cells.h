#pragma once

// The values of one sheet's cells, compact: 16 bytes a cell, texts as UTF-8 in one
// pool. Cells come in column by column in any order and leave sorted by row, the
// last value written to a cell winning.

#include <QStringView>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SheetCells {
public:
    enum class Kind : std::uint8_t { Empty, Number, Text };

    struct Cell {
        std::int32_t row = 0;
        std::uint16_t typedLength = 0; // characters typed, for fitting widths
        Kind kind = Kind::Empty;
        union {
            double number = 0.0;
            struct {
                std::uint32_t offset; // into the pool, zero-terminated there
                std::uint32_t size;
            } text;
        };
    };

    void putNumber(std::int32_t row, std::int32_t column, double value, qsizetype typedLength);
    // Throws WorkbookError once the texts outgrow the pool's 4 GB.
    void putText(std::int32_t row, std::int32_t column, QStringView text);
    void clear(std::int32_t row, std::int32_t column);

    // The columns holding cells, in order.
    std::vector<std::int32_t> columns() const;
    // A column's cells by row, one per row. Sorts first if writes came out of order.
    const std::vector<Cell>& column(std::int32_t column);
    const char* textOf(const Cell& cell) const { return pool_.data() + cell.text.offset; }
    // The longest typed text of a column's cells, in characters.
    qsizetype widestText(std::int32_t column);

private:
    struct Column {
        std::vector<Cell> cells;
        bool ordered = true; // rows strictly rising
        bool hasLastText = false;
        std::uint32_t lastTextOffset = 0; // a run of equal texts shares one copy
        std::uint32_t lastTextSize = 0;
    };

    Column& columnAt(std::int32_t row, std::int32_t column);
    void append(std::int32_t row, std::int32_t column, const Cell& cell);

    std::map<std::int32_t, Column> columns_;
    std::string pool_;
};
static_assert(sizeof(SheetCells::Cell) == 16, "a million rows of four cells in 64 MB");
