/*
 * Runs the workbook server inside the process, handing out numbered objects that stand for
 * workbooks, sheets and ranges. A call passes its id through use(), which checks the server, the
 * id, the kind and the workbook before anything is touched, then works on the model behind it.
 * Objects refer to workbooks by key, so closing a workbook invalidates its sheets and ranges
 * without searching for them. Formats should be set before items, because a cell's format at the
 * time of writing decides whether its text may become a number.
 */
#include "workbook/workbook_engine.h"

#include "workbook/workbook_error.h"
#include "workbook/xlsx_file.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype MaxSheetNameLength = 31;
constexpr double MaxColumnWidth = 255.0;
// Room for the cell margins beside the widest text.
constexpr double AutoFitMargin = 1.0;

// Throws unless name is acceptable for sheet. The sheet itself is left out of the comparison, so
// it can be renamed to its own name or to another casing of it.
void checkSheetName(const WorkbookModel& workbook, const WorksheetModel& sheet, const QString& name)
{
    if (name.isEmpty() || name.size() > MaxSheetNameLength)
        throw WorkbookError(
            QStringLiteral("A sheet name has 1 to %1 characters.").arg(MaxSheetNameLength));
    if (name.contains(QRegularExpression(QStringLiteral(R"([\[\]:*?/\\])"))) ||
        name.startsWith(u'\'') || name.endsWith(u'\''))
        throw WorkbookError(QStringLiteral(
            "A sheet name cannot hold : \\ / ? * [ or ], nor begin or end with an apostrophe."));
    for (const auto& other : workbook.sheets) {
        if (other.get() != &sheet && other->name.compare(name, Qt::CaseInsensitive) == 0)
            throw WorkbookError(
                QStringLiteral("The sheet name \"%1\" is already taken.").arg(name));
    }
}

// The counter moves on even past taken names: if it reaches 2 while some sheet is called "sheet2",
// the result is "Sheet3".
QString freeSheetName(WorkbookModel& workbook)
{
    for (;;) {
        const QString name = QStringLiteral("Sheet%1").arg(++workbook.sheetsCreated);
        const bool taken =
            std::any_of(workbook.sheets.begin(), workbook.sheets.end(), [&](const auto& sheet) {
                return sheet->name.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (!taken)
            return name;
    }
}

WorksheetModel& addSheet(WorkbookModel& workbook)
{
    auto sheet = std::make_unique<WorksheetModel>();
    sheet->name = freeSheetName(workbook);
    // A new sheet goes before the active one and becomes the active one.
    auto at = std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                           [&](const auto& s) { return s.get() == workbook.active; });
    // When no sheet is active, at is the end and the sheet is appended. The models are held by
    // pointer, so inserting here does not move those that objects already refer to.
    WorksheetModel& added = **workbook.sheets.insert(at, std::move(sheet));
    workbook.active = &added;
    return added;
}

CellPosition cellNamed(const QString& name)
{
    const std::optional<CellPosition> cell = parseCellName(name);
    if (!cell)
        throw WorkbookError(QStringLiteral("\"%1\" does not name a cell of a sheet.").arg(name));
    return *cell;
}

} // namespace

WorkbookEngine::WorkbookEngine() = default;
WorkbookEngine::~WorkbookEngine() = default;

// Ids start at 1 and count up, so a released id does not come to mean a newer object.
ObjectId WorkbookEngine::hand(const Object& object)
{
    objects_.emplace(++lastId_, object);
    return ObjectId(lastId_);
}

// The reference stays valid while other objects are handed out, until this id itself is released.
const WorkbookEngine::Object& WorkbookEngine::use(ObjectId id, Kind kind) const
{
    if (quit_)
        throw WorkbookError(QStringLiteral("The spreadsheet server has quit."));
    const auto it = objects_.find(std::uint32_t(id));
    if (it == objects_.end())
        throw WorkbookError(QStringLiteral("The object was released or never existed."));
    if (it->second.kind != kind)
        throw WorkbookError(QStringLiteral("The object does not support this call."));
    // Sheet pointers dangle once their workbook is closed, so this lookup must throw before a
    // caller can follow one. The Workbooks object belongs to no single workbook and skips it.
    if (kind != Kind::Workbooks)
        workbookOf(it->second);
    return it->second;
}

WorkbookModel& WorkbookEngine::workbookOf(const Object& object) const
{
    const auto it = workbooks_.find(object.workbook);
    if (it == workbooks_.end())
        throw WorkbookError(QStringLiteral("The workbook is closed."));
    return *it->second;
}

ObjectId WorkbookEngine::workbooks()
{
    if (quit_)
        throw WorkbookError(QStringLiteral("The spreadsheet server has quit."));
    return hand({Kind::Workbooks, 0, nullptr, {}});
}

ObjectId WorkbookEngine::addWorkbook(ObjectId workbooks)
{
    use(workbooks, Kind::Workbooks);
    auto workbook = std::make_unique<WorkbookModel>();
    // A workbook starts with one sheet; a sheet added later lands in front of it.
    addSheet(*workbook);
    workbooks_.emplace(++lastWorkbook_, std::move(workbook));
    return hand({Kind::Workbook, lastWorkbook_, nullptr, {}});
}

ObjectId WorkbookEngine::worksheets(ObjectId workbook)
{
    const Object& book = use(workbook, Kind::Workbook);
    return hand({Kind::Worksheets, book.workbook, nullptr, {}});
}

ObjectId WorkbookEngine::addWorksheet(ObjectId worksheets)
{
    const Object& sheets = use(worksheets, Kind::Worksheets);
    WorksheetModel& sheet = addSheet(workbookOf(sheets));
    return hand({Kind::Worksheet, sheets.workbook, &sheet, {}});
}

void WorkbookEngine::setName(ObjectId worksheet, const QString& name)
{
    const Object& sheet = use(worksheet, Kind::Worksheet);
    // Checked before the name is stored, so a refusal leaves the old name.
    checkSheetName(workbookOf(sheet), *sheet.sheet, name);
    sheet.sheet->name = name;
}

ObjectId WorkbookEngine::cells(ObjectId worksheet)
{
    const Object& sheet = use(worksheet, Kind::Worksheet);
    return hand({Kind::Range, sheet.workbook, sheet.sheet, CellRect{}});
}

ObjectId WorkbookEngine::range(ObjectId worksheet, const QString& first, const QString& last)
{
    const Object& sheet = use(worksheet, Kind::Worksheet);
    const CellPosition a = cellNamed(first);
    const CellPosition b = cellNamed(last);
    // The corners may come in either order: "C5" and "A2" give rows 2 to 5 and columns 1 to 3.
    const CellRect cells{std::min(a.row, b.row), std::min(a.column, b.column),
                         std::max(a.row, b.row), std::max(a.column, b.column)};
    return hand({Kind::Range, sheet.workbook, sheet.sheet, cells});
}

// Changes formats only; values already stored stay the numbers or texts they were. The length
// limit counts UTF-8 bytes, not characters.
void WorkbookEngine::setNumberFormat(ObjectId range, const QString& format)
{
    const Object& cells = use(range, Kind::Range);
    if (format.toUtf8().size() > MaxNumberFormatBytes)
        throw WorkbookError(
            QStringLiteral("A number format has at most %1 bytes.").arg(MaxNumberFormatBytes));
    const FormatId id = workbookOf(cells).formatId(format);
    cells.sheet->formats.assign(cells.cells, id);
}

std::int32_t WorkbookEngine::entireRowCount(ObjectId range)
{
    return use(range, Kind::Range).cells.rowCount();
}

std::int32_t WorkbookEngine::entireColumnCount(ObjectId range)
{
    return use(range, Kind::Range).cells.columnCount();
}

void WorkbookEngine::setItem(ObjectId range, std::int32_t row, std::int32_t column,
                             const QString& text)
{
    const Object& cells = use(range, Kind::Range);
    // Counted from the range's top-left cell, in 64 bits so that the sum cannot overflow: item (3,
    // 1) of a range starting at B2 is row 4, column 2. Only the sheet's edges are checked here,
    // not the range's.
    const std::int64_t sheetRow = std::int64_t(cells.cells.top) + row - 1;
    const std::int64_t sheetColumn = std::int64_t(cells.cells.left) + column - 1;
    if (sheetRow < 1 || sheetRow > SheetRows || sheetColumn < 1 || sheetColumn > SheetColumns)
        throw WorkbookError(
            QStringLiteral("Item (%1, %2) lies outside the sheet.").arg(row).arg(column));
    if (text.size() > MaxCellTextLength)
        throw WorkbookError(
            QStringLiteral("A cell holds at most %1 characters.").arg(MaxCellTextLength));

    const auto r = std::int32_t(sheetRow);
    const auto c = std::int32_t(sheetColumn);
    WorksheetModel& sheet = *cells.sheet;
    // In a cell formatted as text, number recognition is skipped and the characters are kept as
    // given.
    const bool textCell = workbookOf(cells).formats[sheet.formats.formatAt(r, c)] == TextFormat;
    if (text.isEmpty())
        sheet.cells.clear(r, c);
    else if (const std::optional<double> number = textCell ? std::nullopt : numberFromText(text))
        sheet.cells.putNumber(r, c, *number, text.size());
    else
        sheet.cells.putText(r, c, text);
}

// Measures each column over all its rows, whatever rows the range covers. A widest text of 12
// gives a width of 13, one of 300 the limit of 255.
void WorkbookEngine::autoFitEntireColumns(ObjectId range)
{
    const Object& cells = use(range, Kind::Range);
    WorksheetModel& sheet = *cells.sheet;
    // Columns without content go back to the standard width.
    sheet.widths.erase(sheet.widths.lower_bound(cells.cells.left),
                       sheet.widths.upper_bound(cells.cells.right));
    for (const std::int32_t column : sheet.cells.columns()) {
        if (column < cells.cells.left || column > cells.cells.right)
            continue;
        // A column whose cells were all cleared measures 0 and so keeps the standard width.
        if (const qsizetype widest = sheet.cells.widestText(column); widest > 0)
            sheet.widths[column] = std::min(MaxColumnWidth, double(widest) + AutoFitMargin);
    }
}

void WorkbookEngine::saveAs(ObjectId workbook, const QString& path)
{
    saveXlsxFile(workbookOf(use(workbook, Kind::Workbook)), path);
}

void WorkbookEngine::closeWorkbook(ObjectId workbook, bool saveChanges, const QString& fileName)
{
    const Object& book = use(workbook, Kind::Workbook);
    WorkbookModel& model = workbookOf(book);
    if (saveChanges) {
        const QString path = fileName.isEmpty() ? model.path : fileName;
        if (path.isEmpty())
            throw WorkbookError(QStringLiteral("The workbook has no file name to be saved under."));
        // A failed save throws before the erase below, so the workbook stays open with its
        // contents.
        saveXlsxFile(model, path);
    }
    // Its objects remain in objects_ until released, but use() refuses them from here on.
    workbooks_.erase(book.workbook);
}

// Drops every open workbook without saving it.
void WorkbookEngine::closeWorkbooks(ObjectId workbooks)
{
    use(workbooks, Kind::Workbooks);
    workbooks_.clear();
}

void WorkbookEngine::quit()
{
    if (quit_)
        throw WorkbookError(QStringLiteral("The spreadsheet server has quit."));
    workbooks_.clear();
    // From here on use() and workbooks() throw, while release() still works.
    quit_ = true;
}

// Makes no checks, since clients give ids back after their workbook is closed; an unknown id is
// ignored.
void WorkbookEngine::release(ObjectId object) noexcept
{
    objects_.erase(std::uint32_t(object));
}
