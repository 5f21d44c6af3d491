/*
 * Logs spreadsheet calls as lines of text in place of carrying them out, so that a test can
 * compare them with an expected list. A ServerScript owned by the test holds both the answers to
 * give and the log, which can therefore still be read after the server is destroyed. Calls that
 * yield an object go through handOut(), which numbers it; the others, release() apart, go straight
 * to call(), which logs and then throws if that member is to fail. The script must outlive the
 * factories and servers, which keep a reference to it.
 */
#pragma once

// A workbook server that does nothing but log every call with its arguments, one
// line a call, and answers the extent queries as told. It can be told to fail one
// member, the way a spreadsheet server reports an error.

#include "workbook/workbook_error.h"
#include "workbook/workbook_server.h"
#include "workbook/workbook_server_factory.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct ServerScript {
    // The same extent is answered whatever range is asked about, so a test that selects A2 to A5
    // has to set 4 rows and 1 column itself.
    std::int32_t rowCount = 1048576;
    std::int32_t columnCount = 16384;
    // Compared with the whole name before the bracket: "Workbooks" does not fail "Workbooks.Add".
    // It stays in force, so a repeated call throws again.
    QString failingMember; // such as "SaveAs": that call throws
    QStringList log;
    int serversCreated = 0;
};

class RecordingServer : public WorkbookServer {
public:
    explicit RecordingServer(ServerScript& script) : script_(script) {}

    ObjectId workbooks() override { return handOut(QStringLiteral("Workbooks()")); }
    ObjectId addWorkbook(ObjectId books) override
    {
        return handOut(QStringLiteral("Workbooks.Add(%1)").arg(n(books)));
    }
    ObjectId worksheets(ObjectId book) override
    {
        return handOut(QStringLiteral("Worksheets(%1)").arg(n(book)));
    }
    ObjectId addWorksheet(ObjectId sheets) override
    {
        return handOut(QStringLiteral("Worksheets.Add(%1)").arg(n(sheets)));
    }
    void setName(ObjectId sheet, const QString& name) override
    {
        call(QStringLiteral("Name(%1, \"%2\")").arg(n(sheet)).arg(name));
    }
    ObjectId cells(ObjectId sheet) override
    {
        return handOut(QStringLiteral("Cells(%1)").arg(n(sheet)));
    }
    ObjectId range(ObjectId sheet, const QString& first, const QString& last) override
    {
        return handOut(QStringLiteral("Range(%1, \"%2\", \"%3\")").arg(n(sheet)).arg(first, last));
    }
    void setNumberFormat(ObjectId range, const QString& format) override
    {
        call(QStringLiteral("NumberFormat(%1, \"%2\")").arg(n(range)).arg(format));
    }
    std::int32_t entireRowCount(ObjectId range) override
    {
        call(QStringLiteral("EntireRow.Count(%1) -> %2").arg(n(range)).arg(script_.rowCount));
        return script_.rowCount;
    }
    std::int32_t entireColumnCount(ObjectId range) override
    {
        call(QStringLiteral("EntireColumn.Count(%1) -> %2").arg(n(range)).arg(script_.columnCount));
        return script_.columnCount;
    }
    void setItem(ObjectId range, std::int32_t row, std::int32_t column,
                 const QString& text) override
    {
        call(QStringLiteral("Item(%1, %2, %3, \"%4\")")
                 .arg(n(range))
                 .arg(row)
                 .arg(column)
                 .arg(text));
    }
    void autoFitEntireColumns(ObjectId range) override
    {
        call(QStringLiteral("EntireColumn.AutoFit(%1)").arg(n(range)));
    }
    void saveAs(ObjectId book, const QString& path) override
    {
        call(QStringLiteral("SaveAs(%1, \"%2\")").arg(n(book)).arg(path));
    }
    void closeWorkbook(ObjectId book, bool saveChanges, const QString& fileName) override
    {
        call(QStringLiteral("Workbook.Close(%1, %2, \"%3\")")
                 .arg(n(book))
                 .arg(int(saveChanges))
                 .arg(fileName));
    }
    void closeWorkbooks(ObjectId books) override
    {
        call(QStringLiteral("Workbooks.Close(%1)").arg(n(books)));
    }
    void quit() override { call(QStringLiteral("Quit()")); }
    // Logs without going through call(): this member is noexcept, so a throw from here would end
    // the program.
    void release(ObjectId object) noexcept override
    {
        script_.log << QStringLiteral("Release(%1)").arg(n(object));
    }

private:
    static std::uint32_t n(ObjectId id) { return std::uint32_t(id); }

    void call(const QString& line)
    {
        // Logged before the check, so a refused call still shows, as the last server call before
        // the error.
        script_.log << line;
        const QString member = line.left(line.indexOf(u'('));
        if (!script_.failingMember.isEmpty() && member == script_.failingMember)
            throw WorkbookError(member + QStringLiteral(" refused by the test server"));
    }
    // Ids count up from 1 over all kinds of object: Workbooks() gives 1, Workbooks.Add(1) gives 2.
    // The id is used up only after call() returns, so a refused call consumes none, though its log
    // line names the id it would have had.
    ObjectId handOut(const QString& line)
    {
        call(QStringLiteral("%1 -> %2").arg(line).arg(lastId_ + 1));
        return ObjectId(++lastId_);
    }

    ServerScript& script_;
    std::uint32_t lastId_ = 0;
};

// A factory of recording servers under the one name the client asks for.
inline WorkbookServerFactory recordingFactory(ServerScript& script)
{
    return [&script](const QString& name) -> std::unique_ptr<WorkbookServer> {
        script.log << QStringLiteral("create \"%1\"").arg(name);
        ++script.serversCreated;
        return std::make_unique<RecordingServer>(script);
    };
}

// A factory with no server to give.
inline WorkbookServerFactory failingFactory(ServerScript& script)
{
    // The null pointer is how a factory says that the server could not start; serversCreated stays
    // as it was.
    return [&script](const QString& name) -> std::unique_ptr<WorkbookServer> {
        script.log << QStringLiteral("create \"%1\" failed").arg(name);
        return nullptr;
    };
}
