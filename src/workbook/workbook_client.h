#pragma once

// The program's one client of a spreadsheet server: starts it, adds a workbook
// and a sheet, formats and fills ranges cell by cell, saves, and on destruction
// closes the workbook and ends the server. Every operation through an object the
// client does not hold does nothing. A server call that fails throws WorkbookError;
// closing never throws.

#include "workbook/workbook_server.h"
#include "workbook/workbook_server_factory.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class WorkbookClient {
public:
    // Shows a message box ("EXCEL init error!", "SetItem error").
    using ShowMessage = std::function<void(const QString& text)>;

    // Calls nothing yet.
    WorkbookClient(WorkbookServerFactory createServer, ShowMessage showMessage);
    ~WorkbookClient();
    WorkbookClient(const WorkbookClient&) = delete;
    WorkbookClient& operator=(const WorkbookClient&) = delete;

    // Starts the server and adds a workbook. False, after "EXCEL init error!", when
    // the server cannot be started.
    bool open();
    // Adds a sheet, names it, and makes all its cells the current range.
    void addSheet(const QString& name);
    // The current range becomes first:last, such as "A2" to "A5".
    void selectRange(const QString& first, const QString& last);
    void selectAllCells();
    void setNumberFormat(const QString& format);
    // Writes text at row and column of the current range, counted from 1 at its
    // top-left cell. Beyond the range's rows or columns: "SetItem error", nothing
    // written, false.
    bool setItem(std::int32_t row, std::int32_t column, const QString& text);
    // The current range's rows and columns; 0 without a range.
    std::int32_t rowCount();
    std::int32_t columnCount();
    // Fits the widths of the current range's columns to their contents.
    void autoFitColumns();
    // Saves the workbook under path; the server replaces an existing file only
    // once the new one is complete, so a failed save leaves it as it was.
    void saveAs(const QString& path);
    // Closes the workbook without saving again, closes the workbook collection and
    // ends the server. A closing call that fails is passed over. Run on destruction.
    void close() noexcept;

private:
    // Owns one id handed out by the server: storing another or resetting gives
    // the held one back.
    class ObjectRef {
    public:
        ObjectRef() = default;
        ObjectRef(WorkbookServer* server, ObjectId id) : server_(server), id_(id) {}
        ObjectRef(ObjectRef&& other) noexcept { *this = std::move(other); }
        ObjectRef& operator=(ObjectRef&& other) noexcept;
        ~ObjectRef() { reset(); }

        void reset() noexcept;
        explicit operator bool() const { return server_ != nullptr; }
        ObjectId id() const { return id_; }

    private:
        WorkbookServer* server_ = nullptr;
        ObjectId id_{};
    };

    ObjectRef hold(ObjectId id) { return ObjectRef(application_.get(), id); }

    WorkbookServerFactory createServer_;
    ShowMessage showMessage_;

    // Declared first so that it goes last.
    std::unique_ptr<WorkbookServer> application_;
    ObjectRef workbook_;
    ObjectRef worksheet_;
    ObjectRef workbooks_;
    ObjectRef worksheets_;
    ObjectRef range_;
    QString fileName_;
};
