#pragma once

// The readings list as a text file: UTF-16 little-endian without a byte-order
// mark, one line a row, each cell followed by a tab, each line ended by CR LF.

#include "core/export/export_host.h"
#include "core/record/reading_row.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <span>

inline constexpr char TextExportFilter[] = "TXT(*.txt)";
inline constexpr char TextExportStarted[] = "start to txt excel,please wait...";
inline constexpr char TextExportSaved[] = "save txt file successfully";
inline constexpr char TextExportFailed[] = "save txt file failed";

// Appends one row's line.
void appendTextLine(QByteArray& out, const RowTexts& row);

// The file's bytes for these rows; none for none.
QByteArray textFileBytes(std::span<const RowTexts> rows);

using RowTextSource = std::function<RowTexts(qsizetype row)>;

// "SAVE TXT FILE": asks for a path (".txt" appended unless it ends so), holds
// the recording still while it copies the rows 0 .. rowCount - 1, then has the
// host write the copy (on a worker, in the window) through a temporary file that
// replaces the target only when everything was written, so a failure leaves an
// existing file as it was. A failure is shown with the system's reason. Pending
// while the host writes on a worker; the host must outlive that.
ExportOutcome saveTextFile(ExportHost& host, qsizetype rowCount, const RowTextSource& rowAt);
