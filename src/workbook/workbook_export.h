#pragma once

// SAVE EXCEL FILE: copies the readings list into a new workbook's sheet "QUENTA"
// through a WorkbookClient and saves it under a name the user chooses (".xls"
// appended unless it ends so). The recording is held still only while the rows
// are copied; the sheet is filled and saved from that copy in the background (on
// a worker, in the window). Progress goes to the status pane.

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

// Runs the whole export. Pending while the host fills and saves the workbook on a
// worker; the host must outlive that, and says how it ends.
ExportOutcome exportWorkbook(ExportHost& host, const RowSource& rows,
                             const WorkbookServerFactory& createServer = createWorkbookServer);
