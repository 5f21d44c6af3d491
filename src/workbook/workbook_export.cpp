#include "workbook/workbook_export.h"

#include "core/export/export_file_name.h"
#include "core/export/export_pause.h"
#include "workbook/cell_rules.h"
#include "workbook/workbook_client.h"
#include "workbook/workbook_error.h"

#include <array>
#include <exception>

namespace {

const QString SheetName = QStringLiteral("QUENTA");
const QString FileFilter = QStringLiteral("EXCEL(*.xls)");
const QString StartedText = QStringLiteral("start to save excel,please wait...");
const QString SavedText = QStringLiteral("save excel file successfully");
const QString FailedText = QStringLiteral("save excel file failed");

constexpr std::uint64_t HeaderRows = 1;
constexpr std::uint64_t FormattedRowsBelow = 1; // the column formats reach one row past the data
constexpr int IndexDecimals = 0;
constexpr int ValueDecimals = 3;

// One sheet column: its header, the format of its data rows, the text of the list
// it takes, and the progress shown once it is written.
struct SheetColumn {
    char16_t letter;
    QString header;
    QString format;
    RowColumn column;
    QString RowTexts::*text;
    QString progress; // none after the last column: the next text is the final one
};

const std::array<SheetColumn, 4>& sheetColumns()
{
    static const std::array<SheetColumn, 4> columns = {{
        {u'A', QStringLiteral("Index"), decimalNumberFormat(IndexDecimals), RowColumn::Index,
         &RowTexts::index, QStringLiteral("finish 25%,please wait...")},
        {u'B', QStringLiteral("Value"), decimalNumberFormat(ValueDecimals), RowColumn::Value,
         &RowTexts::value, QStringLiteral("finish 50%,please wait...")},
        {u'C', QStringLiteral("Type"), TextFormat, RowColumn::Type, &RowTexts::type,
         QStringLiteral("finish 75%,please wait...")},
        {u'D', QStringLiteral("Time"), TextFormat, RowColumn::Time, &RowTexts::time, QString()},
    }};
    return columns;
}

QString tooManyRowsText(std::uint64_t rowCount)
{
    return QStringLiteral("The list has %1 rows; a workbook sheet takes at most %2.\n"
                          "Save it with SAVE TXT FILE instead.")
        .arg(rowCount)
        .arg(SheetRows - HeaderRows - FormattedRowsBelow);
}

void copyRows(WorkbookClient& client, ExportHost& host, const RowSource& rows, const QString& path)
{
    host.setStatusText(StartedText);
    client.addSheet(SheetName);
    client.setNumberFormat(TextFormat);
    const auto& columns = sheetColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        client.setItem(1, std::int32_t(c + 1), columns[c].header);

    // Rows added while the file dialog was open may have made the list too long.
    const std::uint64_t n = rows.rowCount();
    if (!fitsOnOneSheet(n))
        throw WorkbookError(tooManyRowsText(n));
    for (const SheetColumn& column : columns) {
        const QString letter = QString(QChar(column.letter));
        client.selectRange(letter + QString::number(HeaderRows + 1),
                           letter + QString::number(n + HeaderRows + FormattedRowsBelow));
        client.setNumberFormat(column.format);
        for (std::uint64_t i = 0; i < n; ++i)
            client.setItem(std::int32_t(i + 1), 1,
                           rows.cellText ? rows.cellText(i, column.column)
                                         : rows.rowTexts(i).*column.text);
        if (!column.progress.isEmpty())
            host.setStatusText(column.progress);
    }
    client.selectAllCells();
    client.autoFitColumns();
    client.saveAs(path);
    host.setStatusText(SavedText);
}

} // namespace

bool fitsOnOneSheet(std::uint64_t rowCount)
{
    return rowCount <= std::uint64_t(SheetRows) - HeaderRows - FormattedRowsBelow;
}

QString decimalNumberFormat(int decimals)
{
    if (decimals <= 0)
        return QStringLiteral("0_ ");
    return QStringLiteral("0.") + QString(decimals, u'0') + QStringLiteral("_ ");
}

bool exportWorkbook(ExportHost& host, const RowSource& rows,
                    const WorkbookServerFactory& createServer)
{
    // Refused before anything starts: a sheet cannot take the list, and cell by
    // cell refusals would mean one message per cell.
    if (const std::uint64_t n = rows.rowCount(); !fitsOnOneSheet(n)) {
        host.showMessage(tooManyRowsText(n), WorkbookMessageCaption, MessageKind::Error);
        return false;
    }

    QString failure;
    bool progressShown = false;
    {
        WorkbookClient client(createServer, [&host](const QString& text) {
            host.showMessage(text, WorkbookMessageCaption, MessageKind::Error);
        });
        const QString chosen = host.chooseSaveFile(FileFilter, ExportHost::Overwrite::DontAsk);
        if (chosen.isEmpty())
            return false;
        const QString path = withExportSuffix(chosen, FileFilter);
        try {
            if (!client.open())
                return false;
            ExportPause paused(host);
            progressShown = true;
            copyRows(client, host, rows, path);
            return true;
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
    }
    // Told once the recording runs again and the server is gone; the status pane
    // must not go on showing progress of an export that has ended.
    if (progressShown)
        host.setStatusText(FailedText);
    host.showMessage(failure, WorkbookMessageCaption, MessageKind::Error);
    return false;
}
