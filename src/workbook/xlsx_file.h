#pragma once

// Saves a workbook as xlsx content. Rows are written in order at a constant
// memory cost, to a scratch file first; the file at path is replaced only once
// the whole workbook is written, so a failed save leaves it as it was.

#include "workbook/workbook_model.h"

#include <QString>

// Throws WorkbookError with the system's reason when the file cannot be written.
void saveXlsxFile(WorkbookModel& workbook, const QString& path);
