#pragma once

// SAVE EXCEL FILE: copies the readings list into a new workbook's sheet "QUENTA"
// through a WorkbookClient and saves it under a name the user chooses (".xls"
// appended unless it ends so). Progress goes to the status pane; the recording
// is held still while the rows are copied.

#include "core/export/export_host.h"
#include "workbook/row_source.h"
#include "workbook/workbook_server_factory.h"

#include <QString>

#include <cstdint>

// The caption of the export's message boxes: the program's title.
inline const QString WorkbookMessageCaption = QStringLiteral("Orvex");

// A sheet holds a header row, the rows, and the formatted row below them.
bool fitsOnOneSheet(std::uint64_t rowCount);

// The number format for d decimals: "0_ " for none, else "0." with d zeros and "_ ".
QString decimalNumberFormat(int decimals);

// Runs the whole export; true when the workbook was saved.
bool exportWorkbook(ExportHost& host, const RowSource& rows,
                    const WorkbookServerFactory& createServer = createWorkbookServer);
