#pragma once

// The spreadsheet server on this system: an in-process workbook engine. It keeps
// cells compactly in memory and writes xlsx content on SaveAs. A text put into a
// cell is stored as a number when the cell's format is not "@" and the text reads
// as a number, as typing it into a spreadsheet would.

#include "workbook/cell_rules.h"
#include "workbook/workbook_model.h"
#include "workbook/workbook_server.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

class WorkbookEngine : public WorkbookServer {
public:
    WorkbookEngine();
    ~WorkbookEngine() override;

    ObjectId workbooks() override;
    ObjectId addWorkbook(ObjectId workbooks) override;
    ObjectId worksheets(ObjectId workbook) override;
    ObjectId addWorksheet(ObjectId worksheets) override;
    void setName(ObjectId worksheet, const QString& name) override;
    ObjectId cells(ObjectId worksheet) override;
    ObjectId range(ObjectId worksheet, const QString& first, const QString& last) override;
    void setNumberFormat(ObjectId range, const QString& format) override;
    std::int32_t entireRowCount(ObjectId range) override;
    std::int32_t entireColumnCount(ObjectId range) override;
    void setItem(ObjectId range, std::int32_t row, std::int32_t column,
                 const QString& text) override;
    void autoFitEntireColumns(ObjectId range) override;
    void saveAs(ObjectId workbook, const QString& path) override;
    void closeWorkbook(ObjectId workbook, bool saveChanges, const QString& fileName) override;
    void closeWorkbooks(ObjectId workbooks) override;
    void quit() override;
    void release(ObjectId object) noexcept override;

private:
    enum class Kind { Workbooks, Workbook, Worksheets, Worksheet, Range };
    struct Object {
        Kind kind = Kind::Workbooks;
        std::uint32_t workbook = 0;      // key into workbooks_, for all but Workbooks
        WorksheetModel* sheet = nullptr; // for Worksheet and Range
        CellRect cells;                  // for Range
    };

    ObjectId hand(const Object& object);
    // The object behind id, if it is of that kind; throws WorkbookError otherwise.
    const Object& use(ObjectId id, Kind kind) const;
    WorkbookModel& workbookOf(const Object& object) const;

    std::unordered_map<std::uint32_t, Object> objects_;
    std::map<std::uint32_t, std::unique_ptr<WorkbookModel>> workbooks_;
    std::uint32_t lastId_ = 0;
    std::uint32_t lastWorkbook_ = 0;
    bool quit_ = false;
};
