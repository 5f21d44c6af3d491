// The workbook engine: cell names and typed numbers, the format and cell stores,
// the calls it refuses, and saved files read back with an independent reader.

#include "decimal_comma.h"
#include "listed_rows.h"
#include "recording_export_host.h"

#include "workbook/cell_rules.h"
#include "workbook/sheet_cells.h"
#include "workbook/sheet_formats.h"
#include "workbook/workbook_engine.h"
#include "workbook/workbook_error.h"
#include "workbook/workbook_export.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// The saved file as the reader sees it, or why it could not be read.
struct ReadBack {
    QJsonObject book;
    QString error;

    QJsonObject cell(const QString& sheet, const QString& name) const
    {
        return book["cells"][sheet][name].toObject();
    }
};

ReadBack readWorkbook(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral(ORVEX_PYTHON3), {QStringLiteral(ORVEX_READ_WORKBOOK), path});
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit)
        return {{}, "the reader did not run: " ORVEX_PYTHON3 " " + reader.errorString()};
    if (reader.exitCode() != 0)
        return {{}, QString::fromUtf8(reader.readAllStandardError())};
    return {QJsonDocument::fromJson(reader.readAllStandardOutput()).object(), {}};
}

// The column entry of sheet QUENTA that spans a column (alike neighbours share one).
QJsonObject columnEntry(const ReadBack& saved, int column)
{
    for (const QJsonValue& entry : saved.book["columns"]["QUENTA"].toObject()) {
        if (entry["min"].toInt() <= column && column <= entry["max"].toInt())
            return entry.toObject();
    }
    return {};
}

// An engine with a workbook and one sheet open, as the client leaves it.
struct OpenSheet {
    WorkbookEngine engine;
    ObjectId books = engine.workbooks();
    ObjectId book = engine.addWorkbook(books);
    ObjectId sheets = engine.worksheets(book);
    ObjectId sheet = engine.addWorksheet(sheets);
    ObjectId cells = engine.cells(sheet);
};

using SheetCall = std::function<void(OpenSheet&)>;

// A text typed into a cell of the given format, and what the cell holds then.
struct TypedCase {
    const char* tag;
    QString format;
    QString text;
    QString kind; // "n" number, "s" text
    QVariant value;
};

const std::vector<TypedCase>& typedCases()
{
    static const std::vector<TypedCase> cases = {
        {"General takes a number", "General", "12", "n", 12.0},
        {"General keeps a word", "General", "DCV V", "s", "DCV V"},
        {"decimal format takes a negative", "0.000_ ", "-2.25", "n", -2.25},
        {"decimal format takes an exponent", "0_ ", "1e3", "n", 1000.0},
        {"overload stays text", "0.000_ ", "0L", "s", "0L"},
        {"negative overload stays text", "0.000_ ", "-0L", "s", "-0L"},
        {"comma decimal stays text", "0.000_ ", "1,5", "s", "1,5"},
        {"text format keeps digits as text", "@", "123", "s", "123"},
        {"text format keeps a decimal as text", "@", "1.500", "s", "1.500"},
        {"non-ASCII text", "@", QStringLiteral("OHM K\u03A9"), "s", QStringLiteral("OHM K\u03A9")},
    };
    return cases;
}

QString cellName(int row)
{
    return QStringLiteral("A%1").arg(row);
}

} // namespace

Q_DECLARE_METATYPE(SheetCall)

class TestWorkbookEngine : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void cellNames_data();
    void cellNames();
    void numbers_data();
    void numbers();
    void formatRuns_data();
    void formatRuns();
    void cellsLeaveByRowLastWriteWinning();

    void refusedCalls_data();
    void refusedCalls();

    void exportReadsBack_data();
    void exportReadsBack();
    void typedTexts_data();
    void typedTexts();
    void saveReplacesExistingFile();
    void failedSaveKeepsExistingFile_data();
    void failedSaveKeepsExistingFile();
    void closingWithSaveWritesTheFile();

private:
    QTemporaryDir dir_;
    std::optional<ReadBack> typed_;
};

void TestWorkbookEngine::cellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column"); // 0: not a cell name
    QTest::newRow("first cell") << "A1" << 1 << 1;
    QTest::newRow("lower case") << "b12" << 12 << 2;
    QTest::newRow("absolute marks") << "$C$3" << 3 << 3;
    QTest::newRow("two letters") << "AB7" << 7 << 28;
    QTest::newRow("last cell of the sheet") << "XFD1048576" << 1048576 << 16384;
    QTest::newRow("one column past") << "XFE1" << 0 << 0;
    QTest::newRow("one row past") << "A1048577" << 0 << 0;
    QTest::newRow("row zero") << "A0" << 0 << 0;
    QTest::newRow("no row") << "A" << 0 << 0;
    QTest::newRow("no column") << "12" << 0 << 0;
    QTest::newRow("trailing text") << "A2x" << 0 << 0;
    QTest::newRow("a range, not a cell") << "A2:A5" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestWorkbookEngine::cellNames()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    const std::optional<CellPosition> cell = parseCellName(name);
    QCOMPARE(cell.has_value(), column != 0);
    if (cell)
        QCOMPARE(*cell, (CellPosition{row, column}));
}

void TestWorkbookEngine::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::newRow("index") << "42" << true << 42.0;
    QTest::newRow("three decimals") << "1.500" << true << 1.5;
    QTest::newRow("negative") << "-2.25" << true << -2.25;
    QTest::newRow("plus sign") << "+7" << true << 7.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("exponent") << "2.5E-3" << true << 0.0025;
    QTest::newRow("overload") << "0L" << false << 0.0;
    QTest::newRow("negative overload") << "-0L" << false << 0.0;
    QTest::newRow("comma decimal") << "1,5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("infinity word") << "inf" << false << 0.0;
    QTest::newRow("not a number word") << "nan" << false << 0.0;
    QTest::newRow("beyond a double") << "1e999" << false << 0.0;
    QTest::newRow("surrounding space") << " 1" << false << 0.0;
    QTest::newRow("time of day") << "08:07:06:050" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TestWorkbookEngine::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    const std::optional<double> number = numberFromText(text);
    QCOMPARE(number.has_value(), isNumber);
    if (number)
        QCOMPARE(*number, value);
}

void TestWorkbookEngine::formatRuns_data()
{
    // Formats set on rows of column B, "first-last:format" in order ("all" for the
    // whole column), then probes "row:format" of B and the runs left.
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("probes");
    QTest::addColumn<QString>("runs");
    QTest::newRow("one run") << "2-5:1"
                             << "1:0 2:1 5:1 6:0"
                             << "2-5:1";
    QTest::newRow("a later run inside splits the earlier") << "2-9:1 4-5:2"
                                                           << "3:1 4:2 5:2 6:1 9:1 10:0"
                                                           << "2-3:1 4-5:2 6-9:1";
    QTest::newRow("a later run over several") << "2-3:1 5-6:2 8-9:3 3-8:4"
                                              << "2:1 3:4 8:4 9:3"
                                              << "2-2:1 3-8:4 9-9:3";
    QTest::newRow("touching ends") << "2-4:1 5-6:2"
                                   << "4:1 5:2 6:2 7:0"
                                   << "2-4:1 5-6:2";
    QTest::newRow("same rows again") << "2-4:1 2-4:2"
                                     << "2:2 4:2"
                                     << "2-4:2";
    QTest::newRow("whole column clears runs") << "2-4:1 all:2"
                                              << "1:2 3:2 1048576:2"
                                              << "";
    QTest::newRow("run after a whole column") << "all:1 2-3:2"
                                              << "1:1 2:2 4:1"
                                              << "2-3:2";
    QTest::newRow("run of the column's own format stays") << "all:1 2-3:1"
                                                          << "1:1 2:1 4:1"
                                                          << "2-3:1";
}

void TestWorkbookEngine::formatRuns()
{
    QFETCH(QString, assigned);
    QFETCH(QString, probes);
    QFETCH(QString, runs);

    constexpr int Column = 2;
    SheetFormats formats;
    for (const QString& step : assigned.split(u' ')) {
        const QStringList parts = step.split(u':');
        CellRect cells{1, Column, SheetRows, Column};
        if (parts[0] != "all") {
            cells.top = parts[0].section(u'-', 0, 0).toInt();
            cells.bottom = parts[0].section(u'-', 1, 1).toInt();
        }
        formats.assign(cells, FormatId(parts[1].toUInt()));
    }
    for (const QString& probe : probes.split(u' ')) {
        const QStringList parts = probe.split(u':');
        QVERIFY2(formats.formatAt(parts[0].toInt(), Column) == parts[1].toUInt(),
                 qPrintable(probe));
        QCOMPARE(formats.formatAt(parts[0].toInt(), Column + 1), GeneralFormatId);
    }
    QStringList left;
    for (const SheetFormats::Run& run : formats.runs(Column))
        left << QStringLiteral("%1-%2:%3").arg(run.first).arg(run.last).arg(run.format);
    QCOMPARE(left.join(u' '), runs);
}

void TestWorkbookEngine::cellsLeaveByRowLastWriteWinning()
{
    SheetCells cells;
    cells.putText(5, 3, u"e");
    cells.putNumber(2, 3, 2.0, 1);
    cells.putText(9, 1, u"other column");
    cells.putText(2, 3, u"b");
    cells.putNumber(7, 3, 7.0, 1);
    cells.clear(7, 3);

    QCOMPARE(cells.columns(), (std::vector<std::int32_t>{1, 3}));
    const std::vector<SheetCells::Cell>& column = cells.column(3);
    QCOMPARE(column.size(), std::size_t(3));
    QCOMPARE(column[0].row, 2);
    QCOMPARE(column[0].kind, SheetCells::Kind::Text);
    QCOMPARE(cells.textOf(column[0]), "b");
    QCOMPARE(column[1].row, 5);
    QCOMPARE(cells.textOf(column[1]), "e");
    QCOMPARE(column[2].row, 7);
    QCOMPARE(column[2].kind, SheetCells::Kind::Empty);
    QCOMPARE(cells.widestText(1), qsizetype(12));
}

void TestWorkbookEngine::refusedCalls_data()
{
    QTest::addColumn<SheetCall>("call");
    QTest::addColumn<QString>("error");
    QTest::newRow("range from a cell name of row 0")
        << SheetCall([](OpenSheet& s) { s.engine.range(s.sheet, "A0", "B2"); }) << "\"A0\"";
    QTest::newRow("range past the last column")
        << SheetCall([](OpenSheet& s) { s.engine.range(s.sheet, "A1", "XFE1"); }) << "\"XFE1\"";
    QTest::newRow("item above the sheet")
        << SheetCall([](OpenSheet& s) { s.engine.setItem(s.cells, 0, 1, "x"); })
        << "outside the sheet";
    QTest::newRow("item below the sheet") << SheetCall([](OpenSheet& s) {
        s.engine.setItem(s.engine.range(s.sheet, "A1048576", "A1048576"), 2, 1, "x");
    }) << "outside the sheet";
    QTest::newRow("text longer than a cell holds") << SheetCall([](OpenSheet& s) {
        s.engine.setItem(s.cells, 1, 1, QString(MaxCellTextLength + 1, u'x'));
    }) << "32767";
    QTest::newRow("name of another sheet in other case")
        << SheetCall([](OpenSheet& s) { s.engine.setName(s.sheet, "sheet1"); }) << "already taken";
    QTest::newRow("name with a colon")
        << SheetCall([](OpenSheet& s) { s.engine.setName(s.sheet, "a:b"); }) << "cannot hold";
    QTest::newRow("empty name") << SheetCall([](OpenSheet& s) { s.engine.setName(s.sheet, ""); })
                                << "1 to 31";
    QTest::newRow("name of 32 characters")
        << SheetCall([](OpenSheet& s) { s.engine.setName(s.sheet, QString(32, u'n')); })
        << "1 to 31";
    QTest::newRow("format over a block of billions of cells") << SheetCall([](OpenSheet& s) {
        s.engine.setNumberFormat(s.engine.range(s.sheet, "B2", "XFD1048576"), "@");
    }) << "whole columns";
    QTest::newRow("number format longer than the writer keeps") << SheetCall([](OpenSheet& s) {
        s.engine.setNumberFormat(s.cells, QString(MaxNumberFormatBytes + 1, u'0'));
    }) << "at most 127 bytes";
    QTest::newRow("a range used as a sheet")
        << SheetCall([](OpenSheet& s) { s.engine.setName(s.cells, "x"); }) << "does not support";
    QTest::newRow("a released range") << SheetCall([](OpenSheet& s) {
        s.engine.release(s.cells);
        s.engine.setNumberFormat(s.cells, "@");
    }) << "released";
    QTest::newRow("a range of a closed workbook") << SheetCall([](OpenSheet& s) {
        s.engine.closeWorkbook(s.book, false, {});
        s.engine.setItem(s.cells, 1, 1, "x");
    }) << "closed";
    QTest::newRow("a range after all workbooks closed") << SheetCall([](OpenSheet& s) {
        s.engine.closeWorkbooks(s.books);
        s.engine.entireRowCount(s.cells);
    }) << "closed";
    QTest::newRow("any call after quitting") << SheetCall([](OpenSheet& s) {
        s.engine.quit();
        s.engine.workbooks();
    }) << "has quit";
    QTest::newRow("closing with save but no name ever given")
        << SheetCall([](OpenSheet& s) { s.engine.closeWorkbook(s.book, true, {}); })
        << "no file name";
}

void TestWorkbookEngine::refusedCalls()
{
    QFETCH(SheetCall, call);
    QFETCH(QString, error);
    OpenSheet sheet;
    try {
        call(sheet);
        QFAIL("the call went through");
    } catch (const WorkbookError& refused) {
        QVERIFY2(refused.description().contains(error), qPrintable(refused.description()));
    }
}

void TestWorkbookEngine::exportReadsBack_data()
{
    QTest::addColumn<QList<QStringList>>("rows"); // index, value, type, time
    QTest::newRow("empty list") << QList<QStringList>();
    QTest::newRow("three rows with overloads") << QList<QStringList>{
        {"1", "1.500", "DCV V", "08:00:00:000"},
        {"2", "0L", "OHM K\u03A9", "08:00:00:500"},
        {"3", "-0L", "DCV V", "08:00:01:000"},
        {"4", "-2.25", "ACV mV", "08:00:01:500"},
    };
}

void TestWorkbookEngine::exportReadsBack()
{
    QFETCH(QList<QStringList>, rows);
    ListedRows listed;
    for (const QStringList& r : rows)
        listed.rows.push_back({r[0], r[1], r[2], r[3]});
    QStringList timeline;
    RecordingExportHost host(timeline);
    host.chosenFile = dir_.filePath(QTest::currentDataTag());

    QCOMPARE(exportWorkbook(host, listed.source()), ExportOutcome::Saved);
    QCOMPARE(host.eventsStartingWith("paused"), (QStringList{"paused 1", "paused 0"}));
    QCOMPARE(timeline.last(), "status save excel file successfully");

    const ReadBack saved = readWorkbook(host.chosenFile + ".xls");
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    QCOMPARE(saved.book["sheets"].toVariant().toStringList(), (QStringList{"QUENTA", "Sheet1"}));
    QCOMPARE(saved.book["active"].toString(), "QUENTA");

    const QStringList letters = {"A", "B", "C", "D"};
    const QStringList headers = {"Index", "Value", "Type", "Time"};
    const QStringList formats = {"0_ ", "0.000_ ", "@", "@"};
    const auto cell = [&](int c, int row) {
        return saved.cell("QUENTA", letters[c] + QString::number(row));
    };
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(cell(c, 1)["value"].toString(), headers[c]);
        QCOMPARE(cell(c, 1)["format"].toString(), "@");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject written = cell(c, int(i) + 2);
            const QString text = rows[i][c];
            const bool number = c < 2 && !text.endsWith("0L");
            QVERIFY2(written["type"].toString() == (number ? "n" : "s"), qPrintable(text));
            if (number)
                QCOMPARE(written["value"].toDouble(), text.toDouble());
            else
                QCOMPARE(written["value"].toString(), text);
            QCOMPARE(written["format"].toString(), formats[c]);
        }
        // The formats reach one row past the data; that row stays empty.
        const QJsonObject below = cell(c, int(rows.size()) + 2);
        QVERIFY(below["value"].isNull());
        QCOMPARE(below["format"].toString(), formats[c]);
        QVERIFY(cell(c, int(rows.size()) + 3).isEmpty());

        // Widths fitted to the longest text, with some margin.
        qsizetype longest = headers[c].size();
        for (const QStringList& r : rows)
            longest = std::max(longest, r[c].size());
        const QJsonObject column = columnEntry(saved, c + 1);
        const double width = column["width"].toDouble();
        QVERIFY2(width >= longest && width < longest + 3, qPrintable(QString::number(width)));
        QCOMPARE(column["format"].toString(), "@");
    }
    // Every other cell of the sheet has the text format too.
    QCOMPARE(columnEntry(saved, 5)["format"].toString(), "@");
    QCOMPARE(columnEntry(saved, SheetColumns)["format"].toString(), "@");
}

void TestWorkbookEngine::typedTexts_data()
{
    QTest::addColumn<int>("row");
    const auto& cases = typedCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].tag) << int(i) + 1;
}

void TestWorkbookEngine::typedTexts()
{
    QFETCH(int, row);
    const auto& cases = typedCases();
    // One workbook holds every case, one a row, each typed into a cell of its format.
    if (!typed_) {
        OpenSheet open;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const ObjectId cell =
                open.engine.range(open.sheet, cellName(int(i) + 1), cellName(int(i) + 1));
            open.engine.setNumberFormat(cell, cases[i].format);
            open.engine.setItem(cell, 1, 1, cases[i].text);
        }
        const QString path = dir_.filePath("typed.xls");
        open.engine.saveAs(open.book, path);
        typed_ = readWorkbook(path);
    }
    QVERIFY2(typed_->error.isEmpty(), qPrintable(typed_->error));

    const TypedCase& expected = cases[std::size_t(row) - 1];
    const QJsonObject cell = typed_->cell("Sheet2", cellName(row));
    QCOMPARE(cell["type"].toString(), expected.kind);
    QCOMPARE(cell["value"].toVariant(), expected.value);
    QCOMPARE(cell["format"].toString(), expected.format);
}

void TestWorkbookEngine::saveReplacesExistingFile()
{
    const QString path = dir_.filePath("replaced.xls");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);

    QStringList timeline;
    RecordingExportHost host(timeline);
    host.chosenFile = path;
    const ListedRows rows{{{"1", "1.000", "DCV V", "08:00:00:000"}}};
    QCOMPARE(exportWorkbook(host, rows.source()), ExportOutcome::Saved);

    const ReadBack saved = readWorkbook(path);
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    QCOMPARE(saved.cell("QUENTA", "B2")["value"].toDouble(), 1.0);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before); // nothing left beside it
}

void TestWorkbookEngine::failedSaveKeepsExistingFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("scratch"); // TMPDIR, in the test's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("scratch folder missing") << "kept.xls"
                                            << "no-such-folder"
                                            << "does not exist";
    QTest::newRow("scratch folder is a file") << "kept.xls"
                                              << "kept.xls"
                                              << "Not a directory";
    QTest::newRow("target folder missing")
        << "missing/kept.xls" << QString() << "No such file or directory";
    QTest::newRow("a folder of that name") << "folder.xls" << QString() << "directory";
}

void TestWorkbookEngine::failedSaveKeepsExistingFile()
{
    QFETCH(QString, name);
    QFETCH(QString, scratch);
    QFETCH(QString, reason);

    QTemporaryDir here;
    const QString path = here.filePath(name);
    const QByteArray oldContent = "an older file";
    QDir(here.path()).mkdir("folder.xls");
    if (!name.startsWith("missing/")) {
        QFile old(name == "folder.xls" ? path + "/kept.xls" : path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }
    const QStringList before = QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const std::optional<QByteArray> tmpdir =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    if (!scratch.isEmpty())
        qputenv("TMPDIR", here.filePath(scratch).toUtf8());
    QStringList timeline;
    RecordingExportHost host(timeline);
    host.chosenFile = path;
    const ListedRows rows{{{"1", "1.000", "DCV V", "08:00:00:000"}}};
    const ExportOutcome outcome = exportWorkbook(host, rows.source());
    if (tmpdir)
        qputenv("TMPDIR", *tmpdir);
    else
        qunsetenv("TMPDIR");

    QCOMPARE(outcome, ExportOutcome::Failed);
    const QString message = timeline.last();
    QVERIFY2(message.startsWith("message [Orvex] Cannot "), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!timeline.contains("status save excel file successfully"));
    QVERIFY(!host.paused);
    QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (!name.startsWith("missing/")) {
        QFile old(name == "folder.xls" ? path + "/kept.xls" : path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldContent);
    }
}

void TestWorkbookEngine::closingWithSaveWritesTheFile()
{
    OpenSheet open;
    open.engine.setItem(open.cells, 1, 1, "kept on closing");
    const QString path = dir_.filePath("closed.xlsx");
    open.engine.closeWorkbook(open.book, true, path);

    const ReadBack saved = readWorkbook(path);
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    QCOMPARE(saved.cell("Sheet2", "A1")["value"].toString(), "kept on closing");
}

QTEST_GUILESS_MAIN(TestWorkbookEngine)
#include "tst_workbook_engine.moc"
