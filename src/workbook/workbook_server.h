#pragma once

// The spreadsheet server the workbook client drives: one call per member of the
// server's object model that the client uses. Objects the server hands out
// (the workbook collection, a workbook, its sheet collection, a sheet, a range)
// are named by ids; the holder of an id gives it back with release().
//
// Optional arguments the client leaves out are not parameters here: the server
// applies its defaults. A call that fails throws WorkbookError with a description.

#include <QString>

#include <cstdint>

enum class ObjectId : std::uint32_t {};

class WorkbookServer {
public:
    virtual ~WorkbookServer() = default;

    // Application.Workbooks
    virtual ObjectId workbooks() = 0;
    // Workbooks.Add: a new workbook with the server's default sheets.
    virtual ObjectId addWorkbook(ObjectId workbooks) = 0;
    // Workbook.Worksheets
    virtual ObjectId worksheets(ObjectId workbook) = 0;
    // Worksheets.Add: a new sheet, which becomes the active one.
    virtual ObjectId addWorksheet(ObjectId worksheets) = 0;
    // Worksheet.Name = name
    virtual void setName(ObjectId worksheet, const QString& name) = 0;
    // Worksheet.Cells: a range of every cell of the sheet.
    virtual ObjectId cells(ObjectId worksheet) = 0;
    // Worksheet.Range(first, last), with cell names such as "A2".
    virtual ObjectId range(ObjectId worksheet, const QString& first, const QString& last) = 0;
    // Range.NumberFormat = format
    virtual void setNumberFormat(ObjectId range, const QString& format) = 0;
    // Range.EntireRow.Count and Range.EntireColumn.Count
    virtual std::int32_t entireRowCount(ObjectId range) = 0;
    virtual std::int32_t entireColumnCount(ObjectId range) = 0;
    // Range.Item(row, column) = text, counted from 1 at the range's top-left cell.
    virtual void setItem(ObjectId range, std::int32_t row, std::int32_t column,
                         const QString& text) = 0;
    // Range.EntireColumn.AutoFit
    virtual void autoFitEntireColumns(ObjectId range) = 0;
    // Workbook.SaveAs(path): replaces an existing file of that name, and only once
    // the new content is complete.
    virtual void saveAs(ObjectId workbook, const QString& path) = 0;
    // Workbook.Close(SaveChanges, Filename)
    virtual void closeWorkbook(ObjectId workbook, bool saveChanges, const QString& fileName) = 0;
    // Workbooks.Close
    virtual void closeWorkbooks(ObjectId workbooks) = 0;
    // Application.Quit
    virtual void quit() = 0;
    // Gives back one id; never fails.
    virtual void release(ObjectId object) noexcept = 0;
};
