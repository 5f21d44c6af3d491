#pragma once

// What the workbook engine holds of an open workbook: its sheets in tab order,
// each with its cells, their number formats and fitted column widths, and the
// workbook's table of format texts.

#include "workbook/sheet_cells.h"
#include "workbook/sheet_formats.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct WorksheetModel {
    QString name;
    SheetCells cells;
    SheetFormats formats;
    std::map<std::int32_t, double> widths; // by column; the others keep the standard width
};

struct WorkbookModel {
    std::vector<std::unique_ptr<WorksheetModel>> sheets;
    WorksheetModel* active = nullptr;
    std::vector<QString> formats{GeneralFormat}; // indexed by FormatId
    int sheetsCreated = 0;                       // numbers the default names: Sheet1, Sheet2...
    QString path;                                // where it was last saved

    // The id of a format text, added on first use. Throws WorkbookError when the
    // table is full.
    FormatId formatId(const QString& format);
};
