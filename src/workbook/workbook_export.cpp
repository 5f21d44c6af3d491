#include "workbook/workbook_export.h"

#include "core/export/export_file_name.h"
#include "core/export/export_pause.h"
#include "workbook/cell_rules.h"
#include "workbook/workbook_client.h"
#include "workbook/workbook_error.h"

#include <QStringList>

#include <array>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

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

// The list as it stands, read while the recording is held still.
std::vector<RowTexts> snapshotOf(const RowSource& rows, std::uint64_t n)
{
    std::vector<RowTexts> copy;
    copy.reserve(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        if (!rows.cellText) {
            copy.push_back(rows.rowTexts(i));
            continue;
        }
        RowTexts& row = copy.emplace_back();
        for (const SheetColumn& column : sheetColumns())
            row.*column.text = rows.cellText(i, column.column);
    }
    return copy;
}

// Fills the sheet from the copy and saves it; may run on a worker.
void writeSheet(WorkbookClient& client, const std::vector<RowTexts>& rows, const QString& path,
                const ExportHost::Progress& progress)
{
    client.addSheet(SheetName);
    client.setNumberFormat(TextFormat);
    const auto& columns = sheetColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        client.setItem(1, std::int32_t(c + 1), columns[c].header);

    const std::uint64_t n = rows.size();
    for (const SheetColumn& column : columns) {
        const QString letter = QString(QChar(column.letter));
        client.selectRange(letter + QString::number(HeaderRows + 1),
                           letter + QString::number(n + HeaderRows + FormattedRowsBelow));
        client.setNumberFormat(column.format);
        for (std::uint64_t i = 0; i < n; ++i)
            client.setItem(std::int32_t(i + 1), 1, rows[i].*column.text);
        if (!column.progress.isEmpty())
            progress(column.progress);
    }
    client.selectAllCells();
    client.autoFitColumns();
    client.saveAs(path);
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

ExportOutcome exportWorkbook(ExportHost& host, const RowSource& rows,
                             const WorkbookServerFactory& createServer)
{
    const auto fail = [&host](const QString& text) {
        host.showMessage(text, WorkbookMessageCaption, MessageKind::Error);
        return ExportOutcome::Failed;
    };
    // Refused before anything starts: a sheet cannot take the list, and cell by
    // cell refusals would mean one message per cell.
    if (const std::uint64_t n = rows.rowCount(); !fitsOnOneSheet(n))
        return fail(tooManyRowsText(n));

    // What the client has to say ("SetItem error" and the like) waits for the GUI
    // thread: said at once while it opens, after the write once that is done.
    auto said = std::make_shared<QStringList>();
    const auto tell = [&host, said] {
        for (const QString& text : std::exchange(*said, {}))
            host.showMessage(text, WorkbookMessageCaption, MessageKind::Error);
    };
    auto client = std::make_shared<WorkbookClient>(
        createServer, [said](const QString& text) { said->append(text); });
    const QString chosen = host.chooseSaveFile(FileFilter, ExportHost::Overwrite::DontAsk);
    if (chosen.isEmpty())
        return ExportOutcome::Cancelled;
    const QString path = withExportSuffix(chosen, FileFilter);
    try {
        if (!client->open()) {
            tell();
            return ExportOutcome::Failed;
        }
    } catch (const std::exception& error) {
        client->close(); // told once the server is gone
        tell();
        return fail(QString::fromStdString(error.what()));
    }

    // Held still only while the rows are copied; the sheet is filled and saved
    // from the copy.
    auto copy = std::make_shared<std::vector<RowTexts>>();
    std::uint64_t n = 0;
    {
        ExportPause paused(host);
        host.setStatusText(StartedText);
        // Rows added while the file dialog was open may have made the list too long.
        n = rows.rowCount();
        if (fitsOnOneSheet(n))
            *copy = snapshotOf(rows, n);
    }
    if (!fitsOnOneSheet(n)) {
        client->close();
        host.setStatusText(FailedText);
        return fail(tooManyRowsText(n));
    }

    auto outcome = std::make_shared<ExportOutcome>(ExportOutcome::Pending);
    host.runInBackground(
        [client, copy, path](const ExportHost::Progress& progress) {
            QString failure;
            try {
                writeSheet(*client, *copy, path, progress);
            } catch (const std::exception& error) {
                failure = QString::fromStdString(error.what());
            }
            // The server is gone before the outcome is told.
            client->close();
            return failure;
        },
        [&host, tell, outcome](const QString& failure) {
            tell();
            if (failure.isEmpty()) {
                host.setStatusText(SavedText);
                *outcome = ExportOutcome::Saved;
                return;
            }
            // The status pane must not go on showing progress of an export that has ended.
            host.setStatusText(FailedText);
            host.showMessage(failure, WorkbookMessageCaption, MessageKind::Error);
            *outcome = ExportOutcome::Failed;
        });
    return *outcome;
}
