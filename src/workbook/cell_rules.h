#pragma once

// How the workbook engine reads what it is handed: a sheet's extent, cell names
// such as "B12", and when a typed text counts as a number.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

inline constexpr std::int32_t SheetRows = 1048576;
inline constexpr std::int32_t SheetColumns = 16384;
// The longest text a cell holds, in UTF-16 units.
inline constexpr qsizetype MaxCellTextLength = 32767;
// The longest number format the file writer keeps whole, in UTF-8 bytes.
inline constexpr qsizetype MaxNumberFormatBytes = 127;

// The text number format: cells with it keep what is typed as text.
inline const QString TextFormat = QStringLiteral("@");
inline const QString GeneralFormat = QStringLiteral("General");

struct CellPosition {
    std::int32_t row = 0;    // from 1
    std::int32_t column = 0; // from 1: A is 1, XFD is 16384

    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A block of cells, rows and columns from 1, both ends included.
struct CellRect {
    std::int32_t top = 1;
    std::int32_t left = 1;
    std::int32_t bottom = SheetRows;
    std::int32_t right = SheetColumns;

    std::int32_t rowCount() const { return bottom - top + 1; }
    std::int32_t columnCount() const { return right - left + 1; }
    bool spansAllRows() const { return top == 1 && bottom == SheetRows; }
};

// "A2", "xfd1048576", "$B$3": a cell inside the sheet; nothing for anything else.
std::optional<CellPosition> parseCellName(QStringView name);

// A decimal number as typed: optional sign, digits with at most one point, an
// optional exponent, nothing around it. "0L", "1,5", "inf" and "" are not numbers.
std::optional<double> numberFromText(QStringView text);
