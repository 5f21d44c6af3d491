#pragma once

// The name an export writes to, from what the user chose and the save filter
// ("TXT(*.txt)", "EXCEL(*.xls)", "*.bmp"): the extension comes from the filter,
// in one of two ways.

#include <QString>

// "txt" from "TXT(*.txt)" or "*.txt"; empty when the filter names no extension.
QString filterSuffix(const QString& filter);

// As a save dialog does from its only filter: the filter's extension is added
// when the file name has none. "graph" and "graph." give "graph.bmp";
// "graph.png" stays as it is.
QString withFilterSuffix(const QString& path, const QString& filter);

// The text and workbook exports' rule: the filter's extension is appended unless
// the path already ends with it, in any case. "data" gives "data.txt", "DATA.TXT"
// stays, "data.csv" gives "data.csv.txt".
QString withExportSuffix(const QString& path, const QString& filter);
