#include "workbook/xlsx_file.h"

#include "core/system/save_file.h"
#include "workbook/workbook_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <limits>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t BuiltInTextFormat = 49; // the spreadsheet's own index of "@"
constexpr qint64 CopyChunk = 1 << 20;
constexpr std::int32_t NoRow = std::numeric_limits<std::int32_t>::max();

// The library writes every number of the file (cells, column widths, margins)
// with snprintf, which follows LC_NUMERIC: under a decimal comma a cell would hold
// "1,234", which no spreadsheet reads as a number. The thread that writes the
// workbook uses the C locale while this lives; other threads keep theirs. (All of
// "C", not C numbers over a copy of the user's locale: nothing else the library
// writes depends on the locale, and that copy would make glibc leak its LOCPATH
// list at every save.)
class CLocaleOnThisThread {
public:
    CLocaleOnThisThread() : c_(::newlocale(LC_ALL_MASK, "C", nullptr))
    {
        if (c_)
            previous_ = ::uselocale(c_);
    }
    ~CLocaleOnThisThread()
    {
        if (!c_)
            return;
        ::uselocale(previous_);
        ::freelocale(c_);
    }
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;

private:
    locale_t c_;
    locale_t previous_ = nullptr;
};

// One column's cells merged with the rows its format runs cover, in row order: a
// run's rows are written as blank cells where no value is, so they keep the format.
class ColumnStream {
public:
    ColumnStream(std::int32_t column, const std::vector<SheetCells::Cell>& cells,
                 std::vector<SheetFormats::Run> runs, FormatId columnFormat)
        : column_(column), cells_(&cells), runs_(std::move(runs)), columnFormat_(columnFormat)
    {
    }

    std::int32_t column() const { return column_; }

    std::int32_t nextRow() const
    {
        const std::int32_t cellRow = next_ < cells_->size() ? (*cells_)[next_].row : NoRow;
        const std::int32_t runRow =
            run_ < runs_.size() ? std::max(runs_[run_].first, written_ + 1) : NoRow;
        return std::min(cellRow, runRow);
    }

    // The cell at row (null for a blank) and its format; moves past it.
    std::pair<const SheetCells::Cell*, FormatId> take(std::int32_t row)
    {
        while (run_ < runs_.size() && runs_[run_].last < row)
            ++run_;
        const bool inRun = run_ < runs_.size() && runs_[run_].first <= row;
        const FormatId format = inRun ? runs_[run_].format : columnFormat_;
        const SheetCells::Cell* cell = nullptr;
        if (next_ < cells_->size() && (*cells_)[next_].row == row)
            cell = &(*cells_)[next_++];
        written_ = row;
        while (run_ < runs_.size() && runs_[run_].last <= row)
            ++run_;
        return {cell, format};
    }

private:
    std::int32_t column_;
    const std::vector<SheetCells::Cell>* cells_;
    std::size_t next_ = 0;
    std::vector<SheetFormats::Run> runs_;
    std::size_t run_ = 0;
    std::int32_t written_ = 0;
    FormatId columnFormat_;
};

QString libraryError(lxw_error error, int savedErrno)
{
    QString text = QString::fromUtf8(lxw_strerror(error));
    if (savedErrno != 0)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(savedErrno)));
    return text;
}

class XlsxWriter {
public:
    XlsxWriter(WorkbookModel& model, lxw_workbook* file) : model_(model), file_(file) {}

    // The first failure; LXW_NO_ERROR when every sheet went in.
    lxw_error write()
    {
        for (const auto& sheet : model_.sheets) {
            lxw_worksheet* out = workbook_add_worksheet(file_, sheet->name.toUtf8().constData());
            if (!out)
                return LXW_ERROR_SHEETNAME_ALREADY_USED;
            if (sheet.get() == model_.active)
                worksheet_activate(out);
            // Rows before columns: a column format widens the sheet's extent, and the
            // library then walks every column of that extent for each row it writes.
            if (const lxw_error error = writeRows(*sheet, out); error != LXW_NO_ERROR)
                return error;
            if (const lxw_error error = writeColumns(*sheet, out); error != LXW_NO_ERROR)
                return error;
        }
        return LXW_NO_ERROR;
    }

private:
    lxw_format* format(FormatId id)
    {
        if (id == GeneralFormatId)
            return nullptr;
        if (formats_.size() <= id)
            formats_.resize(std::size_t(id) + 1, nullptr);
        if (!formats_[id]) {
            formats_[id] = workbook_add_format(file_);
            const QString& text = model_.formats[id];
            if (text == TextFormat)
                format_set_num_format_index(formats_[id], BuiltInTextFormat);
            else
                format_set_num_format(formats_[id], text.toUtf8().constData());
        }
        return formats_[id];
    }

    // Widths and column formats, one entry per stretch of alike columns.
    lxw_error writeColumns(const WorksheetModel& sheet, lxw_worksheet* out)
    {
        const auto widthOf = [&](std::int32_t column) {
            const auto it = sheet.widths.find(column);
            return it == sheet.widths.end() ? LXW_DEF_COL_WIDTH : it->second;
        };
        std::int32_t first = 1;
        while (first <= SheetColumns) {
            const double width = widthOf(first);
            const FormatId id = sheet.formats.columnFormat(first);
            std::int32_t last = first;
            while (last < SheetColumns && widthOf(last + 1) == width &&
                   sheet.formats.columnFormat(last + 1) == id)
                ++last;
            if (width != LXW_DEF_COL_WIDTH || id != GeneralFormatId) {
                const lxw_error error = worksheet_set_column(
                    out, lxw_col_t(first - 1), lxw_col_t(last - 1), width, format(id));
                if (error != LXW_NO_ERROR)
                    return error;
            }
            first = last + 1;
        }
        return LXW_NO_ERROR;
    }

    lxw_error writeRows(WorksheetModel& sheet, lxw_worksheet* out)
    {
        static const std::vector<SheetCells::Cell> noCells;
        const std::vector<std::int32_t> filled = sheet.cells.columns();
        std::vector<ColumnStream> streams;
        auto nextFilled = filled.begin();
        for (std::int32_t column = 1; column <= SheetColumns; ++column) {
            std::vector<SheetFormats::Run> runs = sheet.formats.runs(column);
            const bool hasCells = nextFilled != filled.end() && *nextFilled == column;
            if (hasCells)
                ++nextFilled;
            if (hasCells || !runs.empty())
                streams.emplace_back(column, hasCells ? sheet.cells.column(column) : noCells,
                                     std::move(runs), sheet.formats.columnFormat(column));
        }

        // Rows in order, and within a row the columns in order, as constant memory
        // asks: a row once left cannot be written again.
        using Next = std::pair<std::int32_t, std::size_t>; // row, stream
        std::priority_queue<Next, std::vector<Next>, std::greater<>> queue;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (const std::int32_t row = streams[i].nextRow(); row != NoRow)
                queue.emplace(row, i);
        }
        while (!queue.empty()) {
            const auto [row, i] = queue.top();
            queue.pop();
            ColumnStream& stream = streams[i];
            const auto [cell, formatId] = stream.take(row);
            const lxw_error error =
                writeCell(sheet, out, row, stream.column(), cell, format(formatId));
            if (error != LXW_NO_ERROR)
                return error;
            if (const std::int32_t next = stream.nextRow(); next != NoRow)
                queue.emplace(next, i);
        }
        return LXW_NO_ERROR;
    }

    static lxw_error writeCell(const WorksheetModel& sheet, lxw_worksheet* out, std::int32_t row,
                               std::int32_t column, const SheetCells::Cell* cell,
                               lxw_format* format)
    {
        const auto r = lxw_row_t(row - 1);
        const auto c = lxw_col_t(column - 1);
        const SheetCells::Kind kind = cell ? cell->kind : SheetCells::Kind::Empty;
        switch (kind) {
        case SheetCells::Kind::Number:
            return worksheet_write_number(out, r, c, cell->number, format);
        case SheetCells::Kind::Text:
            return worksheet_write_string(out, r, c, sheet.cells.textOf(*cell), format);
        case SheetCells::Kind::Empty:
            break;
        }
        return format ? worksheet_write_blank(out, r, c, format) : LXW_NO_ERROR;
    }

    WorkbookModel& model_;
    lxw_workbook* file_;
    std::vector<lxw_format*> formats_;
};

} // namespace

void saveXlsxFile(WorkbookModel& workbook, const QString& path)
{
    const QString scratchDir = QDir::tempPath();
    if (scratchDir.isEmpty()) // the folder TMPDIR names does not exist
        throw WorkbookError(QStringLiteral("Cannot make a scratch file: the temporary folder "
                                           "%1 does not exist.")
                                .arg(qEnvironmentVariable("TMPDIR")));
    QTemporaryFile scratch(scratchDir + QStringLiteral("/orvex-workbook-XXXXXX.xlsx"));
    if (!scratch.open())
        throw WorkbookError(QStringLiteral("Cannot make a scratch file in %1: %2")
                                .arg(QDir::toNativeSeparators(scratchDir), scratch.errorString()));
    scratch.close();

    std::string tmpdir = QFile::encodeName(scratchDir).toStdString();
    lxw_error error = LXW_NO_ERROR;
    int savedErrno = 0;
    {
        const CLocaleOnThisThread cLocale; // until the library has closed the file
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        lxw_workbook* file =
            workbook_new_opt(QFile::encodeName(scratch.fileName()).constData(), &options);
        if (!file)
            throw WorkbookError(QStringLiteral("Cannot start writing the workbook."));
        errno = 0;
        error = XlsxWriter(workbook, file).write();
        savedErrno = errno;
        // Closing writes the file, and frees the library's workbook whatever happened.
        const lxw_error closeError = workbook_close(file);
        if (error == LXW_NO_ERROR) {
            error = closeError;
            savedErrno = errno;
        }
    }
    if (error != LXW_NO_ERROR)
        throw WorkbookError(
            QStringLiteral("Cannot write the workbook: %1").arg(libraryError(error, savedErrno)));

    QFile written(scratch.fileName());
    QSaveFile out(path);
    const auto fail = [&](const QString& reason) {
        out.cancelWriting();
        throw WorkbookError(
            QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason));
    };
    if (!written.open(QIODevice::ReadOnly))
        fail(written.errorString());
    // Unbuffered and written whole: QSaveFile renames its file over the target
    // even when only the flush inside commit() failed, so no write may wait there.
    if (QString error = openForSaving(out); !error.isEmpty())
        fail(error);
    while (!written.atEnd()) {
        const QByteArray chunk = written.read(CopyChunk);
        if (chunk.isEmpty() && written.error() != QFileDevice::NoError)
            fail(written.errorString());
        if (QString error = writeWhole(out, chunk); !error.isEmpty())
            fail(error);
    }
    if (QString error = commitSaved(out); !error.isEmpty())
        fail(error);
    workbook.path = path;
}
