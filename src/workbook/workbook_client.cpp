/*
 * Drives a spreadsheet server through ids, each held in an ObjectRef that releases it when
 * replaced or reset. open() obtains the server and a workbook, addSheet() the sheet and its first
 * range, and the formatting and filling calls then act on whichever range was selected last.
 * close() undoes this in reverse, letting go of the server last because the refs keep plain
 * pointers to it.
 */
#include "workbook/workbook_client.h"

#include <exception>
#include <utility>

WorkbookClient::ObjectRef& WorkbookClient::ObjectRef::operator=(ObjectRef&& other) noexcept
{
    // Without this check a self-assignment would release the id it is meant to keep.
    if (this != &other) {
        reset();
        server_ = std::exchange(other.server_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void WorkbookClient::ObjectRef::reset() noexcept
{
    // The pointer is cleared as the id is given back, so a second reset releases nothing.
    if (server_)
        std::exchange(server_, nullptr)->release(id_);
}

WorkbookClient::WorkbookClient(WorkbookServerFactory createServer, ShowMessage showMessage)
    : createServer_(std::move(createServer)), showMessage_(std::move(showMessage))
{
}

WorkbookClient::~WorkbookClient()
{
    close();
}

bool WorkbookClient::open()
{
    close(); // a second open starts afresh rather than stranding the first server

    std::unique_ptr<WorkbookServer> server;
    try {
        if (createServer_)
            server = createServer_(SpreadsheetServerName);
    } catch (const std::exception&) {
        server.reset(); // a server that fails to start is one that is not there
    }
    if (!server) {
        showMessage_(QStringLiteral("EXCEL init error!"));
        return false;
    }
    // Stored before the calls below, which may throw: close() can then still end the server and
    // release whatever was obtained.
    application_ = std::move(server);
    workbooks_ = hold(application_->workbooks());
    workbook_ = hold(application_->addWorkbook(workbooks_.id()));
    worksheets_ = hold(application_->worksheets(workbook_.id()));
    return true;
}

void WorkbookClient::addSheet(const QString& name)
{
    if (!worksheets_)
        return;
    // Held before it is named, so a refused name leaves the sheet current while range_ still
    // refers to the earlier range.
    worksheet_ = hold(application_->addWorksheet(worksheets_.id()));
    application_->setName(worksheet_.id(), name);
    range_ = hold(application_->cells(worksheet_.id()));
}

void WorkbookClient::selectRange(const QString& first, const QString& last)
{
    if (worksheet_)
        range_ = hold(application_->range(worksheet_.id(), first, last));
}

void WorkbookClient::selectAllCells()
{
    if (worksheet_)
        range_ = hold(application_->cells(worksheet_.id()));
}

void WorkbookClient::setNumberFormat(const QString& format)
{
    if (range_)
        application_->setNumberFormat(range_.id(), format);
}

std::int32_t WorkbookClient::rowCount()
{
    return range_ ? application_->entireRowCount(range_.id()) : 0;
}

std::int32_t WorkbookClient::columnCount()
{
    return range_ ? application_->entireColumnCount(range_.id()) : 0;
}

bool WorkbookClient::setItem(std::int32_t row, std::int32_t column, const QString& text)
{
    const std::int32_t rows = rowCount();
    const std::int32_t columns = columnCount();
    // A range from A2 to A5 has 4 rows, so row 4 writes A5 and row 5 is refused. Without a range
    // both counts are 0 and positions from 1 up are refused as well.
    if (row > rows || column > columns) {
        showMessage_(QStringLiteral("SetItem error"));
        return false;
    }
    if (range_)
        application_->setItem(range_.id(), row, column, text);
    return true;
}

void WorkbookClient::autoFitColumns()
{
    if (range_)
        application_->autoFitEntireColumns(range_.id());
}

void WorkbookClient::saveAs(const QString& path)
{
    if (workbook_)
        application_->saveAs(workbook_.id(), path);
    // Reached only if the save did not throw; close() passes the name on with the workbook.
    fileName_ = path;
}

void WorkbookClient::close() noexcept
{
    range_.reset();
    worksheet_.reset();
    worksheets_.reset();
    // Each step runs whatever the one before did, so the server is always asked to quit.
    if (workbook_) {
        // An exception leaving this noexcept function would end the program, so each closing call
        // has its own catch.
        try {
            application_->closeWorkbook(workbook_.id(), false, fileName_);
        } catch (...) {
        }
        workbook_.reset();
    }
    if (workbooks_) {
        try {
            application_->closeWorkbooks(workbooks_.id());
        } catch (...) {
        }
        workbooks_.reset();
    }
    if (application_) {
        try {
            application_->quit();
        } catch (...) {
        }
        application_.reset();
    }
}
