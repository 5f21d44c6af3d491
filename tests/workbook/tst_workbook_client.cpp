// The workbook client and the export against a recording server: which calls,
// with which arguments, in which order, and what the user sees on every way out.

#include "listed_rows.h"
#include "recording_export_host.h"
#include "recording_server.h"

#include "workbook/workbook_client.h"
#include "workbook/workbook_export.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

const QString Chosen = QStringLiteral("/data/run");
// The export adds the extension to the chosen name, so the dialog's answer and the saved path
// differ.
const QString Saved = QStringLiteral("/data/run.xls");

// The tail of a complete export. The ids hold only when ten objects were handed out: 1 workbooks,
// 2 workbook, 3 sheets, 4 sheet, 5 all cells for the header, 6 to 9 the four columns, 10 all cells
// again for the widths. Objects go back in the reverse order of their making, and the workbook is
// closed without saving changes, since SaveAs has already run.
const QStringList ClosingCalls = {
    "Release(10)", "Release(4)",         "Release(3)", "Workbook.Close(2, 0, \"/data/run.xls\")",
    "Release(2)",  "Workbooks.Close(1)", "Release(1)", "Quit()",
};

// The second value is not a number, which shows that value texts reach the sheet unchanged even in
// a column with a numeric format.
ListedRows threeRows()
{
    return {{
        {"1", "1.500", "DCV V", "08:00:00:000"},
        {"2", "0L", "DCV V", "08:00:00:500"},
        {"3", "-2.25", "ACV mV", "08:00:01:000"},
    }};
}

// Drops the pair of extent queries that precedes each write, so that an expected list can show the
// writes alone. A test using this has to check the pairs separately.
QStringList withoutExtentQueries(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.startsWith("EntireRow.Count") && !line.startsWith("EntireColumn.Count"))
            kept << line;
    }
    return kept;
}

} // namespace

class TestWorkbookClient : public QObject {
    Q_OBJECT

private slots:
    void destructionAfterConstructionCallsNothing();
    void serverThatCannotStart();
    void callsThroughEmptyReferencesDoNothing();
    void extentRule_data();
    void extentRule();
    void closesInOrderAfterSave_data();
    void closesInOrderAfterSave();

    void exportOfEmptyList();
    void exportOfThreeRows_data();
    void exportOfThreeRows();
    void exportCancelled();
    void exportWithoutServer();
    void failureStopsExport_data();
    void failureStopsExport();
    void listTooLongForSheet();
    void listGrownTooLongWhileChoosing();

    void fitsOnOneSheet_data();
    void fitsOnOneSheet();
    void numberFormat_data();
    void numberFormat();
};

// The server is created by open(), not by the constructor, so a client that was never opened has
// nothing to close or quit.
void TestWorkbookClient::destructionAfterConstructionCallsNothing()
{
    ServerScript script;
    QStringList messages;
    {
        WorkbookClient client(recordingFactory(script), [&](const QString& m) { messages << m; });
    }
    QCOMPARE(script.log, QStringList());
    QCOMPARE(messages, QStringList());
}

// After a failed open() the client stays usable: later calls and the destructor do nothing, and
// the user gets a single message, not one for each call.
void TestWorkbookClient::serverThatCannotStart()
{
    ServerScript script;
    QStringList messages;
    {
        WorkbookClient client(failingFactory(script), [&](const QString& m) { messages << m; });
        QVERIFY(!client.open());
        client.addSheet("QUENTA");
        client.saveAs(Saved);
    }
    QCOMPARE(script.log, QStringList{"create \"Excel.Application\" failed"});
    QCOMPARE(messages, QStringList{"EXCEL init error!"});
}

// Goes through the two states in which the client lacks something to act on: no server at all,
// then a workbook without a sheet. In both, calls are dropped without a message, apart from a
// write, which is reported because its caller expects the text to be stored.
void TestWorkbookClient::callsThroughEmptyReferencesDoNothing()
{
    ServerScript script;
    QStringList messages;
    WorkbookClient client(recordingFactory(script), [&](const QString& m) { messages << m; });

    // Nothing opened: no server to call.
    client.addSheet("QUENTA");
    client.selectRange("A2", "A5");
    client.selectAllCells();
    client.setNumberFormat("@");
    client.autoFitColumns();
    QCOMPARE(client.rowCount(), 0);
    QCOMPARE(client.columnCount(), 0);
    QCOMPARE(script.log, QStringList());

    // A workbook but no sheet yet: nothing addresses a range.
    QVERIFY(client.open());
    // Opening logs calls of its own, so the later comparisons are made against this snapshot and
    // not an empty list.
    const QStringList opened = script.log;
    client.selectRange("A2", "A5");
    client.selectAllCells();
    client.setNumberFormat("@");
    client.autoFitColumns();
    QCOMPARE(script.log, opened);

    // No range has no rows, so any write is beyond it.
    QVERIFY(!client.setItem(1, 1, "x"));
    QCOMPARE(script.log, opened);
    QCOMPARE(messages, QStringList{"SetItem error"});
}

// Positions are relative to the selected range and start at 1. With A2 to A5 selected, row 4 is
// cell A5 and the last one allowed, while row 5 would land on A6 and is refused.
void TestWorkbookClient::extentRule_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("written");
    QTest::newRow("last row, only column") << 4 << 1 << true;
    QTest::newRow("first cell") << 1 << 1 << true;
    QTest::newRow("one row past") << 5 << 1 << false;
    QTest::newRow("one column past") << 4 << 2 << false;
    QTest::newRow("both past") << 5 << 2 << false;
}

void TestWorkbookClient::extentRule()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, written);

    ServerScript script;
    // The recording server does not work out the size of a range, so these must agree with the A2
    // to A5 selected below.
    script.rowCount = 4;
    script.columnCount = 1;
    QStringList messages;
    WorkbookClient client(recordingFactory(script), [&](const QString& m) { messages << m; });
    QVERIFY(client.open());
    client.addSheet("QUENTA");
    client.selectRange("A2", "A5");
    // Clears the calls made by opening and selecting, so that only those of setItem() are
    // compared.
    script.log.clear();

    QCOMPARE(client.setItem(row, column, "1.500"), written);

    // Both counts are asked for even when the row alone is already too large. The range has id 6
    // because opening handed out 1 to 3 and adding the sheet 4 and 5.
    QStringList expected = {"EntireRow.Count(6) -> 4", "EntireColumn.Count(6) -> 1"};
    if (written)
        expected << QStringLiteral("Item(6, %1, %2, \"1.500\")").arg(row).arg(column);
    QCOMPARE(script.log, expected);
    QCOMPARE(messages, written ? QStringList() : QStringList{"SetItem error"});
}

// Each row makes one closing step throw; the expected calls are the same for all of them.
void TestWorkbookClient::closesInOrderAfterSave_data()
{
    QTest::addColumn<QString>("failingMember");
    QTest::newRow("every closing call succeeds") << QString();
    QTest::newRow("closing the workbook fails") << "Workbook.Close";
    QTest::newRow("closing the workbooks fails") << "Workbooks.Close";
    QTest::newRow("quitting fails") << "Quit";
}

void TestWorkbookClient::closesInOrderAfterSave()
{
    QFETCH(QString, failingMember);

    ServerScript script;
    {
        WorkbookClient client(recordingFactory(script), [](const QString&) {});
        QVERIFY(client.open());
        client.addSheet("QUENTA");
        client.selectAllCells();
        client.saveAs(Saved);
        QCOMPARE(script.log.last(), "SaveAs(2, \"/data/run.xls\")");
        script.log.clear();
        // Set only after the save, so that the failure strikes in the destructor at the end of
        // this scope. The client has to catch it there and carry on with the remaining steps, or
        // the server would be left running.
        script.failingMember = failingMember;
    }
    // Range, sheet and sheets given back first; a failing step does not stop the rest.
    const QStringList expected = {
        "Release(6)", "Release(4)",         "Release(3)", "Workbook.Close(2, 0, \"/data/run.xls\")",
        "Release(2)", "Workbooks.Close(1)", "Release(1)", "Quit()",
    };
    // The path given to saveAs() comes back in Workbook.Close, so the client has to remember it
    // until it is destroyed.
    QCOMPARE(script.log, expected);
}

// Spells out the whole export once, with no row to write. Host and server share one log, which
// lets the test pin down how dialogs, pauses and status texts fall between server calls.
void TestWorkbookClient::exportOfEmptyList()
{
    ServerScript script;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    const ListedRows rows;

    QCOMPARE(exportWorkbook(host, rows.source(), recordingFactory(script)), ExportOutcome::Saved);

    // The header is written through the range of all cells, id 5, so its four writes are checked
    // against the full sheet.
    const QStringList headerCounts = {"EntireRow.Count(5) -> 1048576",
                                      "EntireColumn.Count(5) -> 16384"};
    QStringList expected = {
        "dialog EXCEL(*.xls) dont-ask",
        "create \"Excel.Application\"",
        "Workbooks() -> 1",
        "Workbooks.Add(1) -> 2",
        "Worksheets(2) -> 3",
        "paused 1",
        "status start to save excel,please wait...",
        "paused 0", // the list is copied: the sheet is filled from the copy
        "Worksheets.Add(3) -> 4",
        "Name(4, \"QUENTA\")",
        "Cells(4) -> 5",
        "NumberFormat(5, \"@\")",
    };
    expected << headerCounts << "Item(5, 1, 1, \"Index\")";
    expected << headerCounts << "Item(5, 1, 2, \"Value\")";
    expected << headerCounts << "Item(5, 1, 3, \"Type\")";
    expected << headerCounts << "Item(5, 1, 4, \"Time\")";
    // A column's range runs from row 2 to row 2 + count, one row beyond the data: with no rows
    // that is A2 to A2. Each new range is fetched before the old one is released, hence Range -> 6
    // ahead of Release(5).
    expected << QStringList{
        "Range(4, \"A2\", \"A2\") -> 6",
        "Release(5)",
        "NumberFormat(6, \"0_ \")",
        "status finish 25%,please wait...",
        "Range(4, \"B2\", \"B2\") -> 7",
        "Release(6)",
        "NumberFormat(7, \"0.000_ \")",
        "status finish 50%,please wait...",
        "Range(4, \"C2\", \"C2\") -> 8",
        "Release(7)",
        "NumberFormat(8, \"@\")",
        "status finish 75%,please wait...",
        "Range(4, \"D2\", \"D2\") -> 9",
        "Release(8)",
        "NumberFormat(9, \"@\")",
        "Cells(4) -> 10",
        "Release(9)",
        "EntireColumn.AutoFit(10)",
        "SaveAs(2, \"/data/run.xls\")",
    };
    // Said once the server is gone.
    expected << ClosingCalls << "status save excel file successfully";
    QCOMPARE(script.log, expected);
}

// The same calls are expected whether the source hands over whole rows or single cells.
void TestWorkbookClient::exportOfThreeRows_data()
{
    QTest::addColumn<bool>("byCell");
    QTest::newRow("rows read whole") << false;
    QTest::newRow("a source that makes one column's text at a time") << true;
}

void TestWorkbookClient::exportOfThreeRows()
{
    QFETCH(bool, byCell);
    ServerScript script;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    const ListedRows rows = threeRows();
    RowSource source = rows.source();
    if (byCell) {
        // With cellText present, rowTexts must not be used; a whole-row read throws and fails the
        // test.
        source.rowTexts = [](std::uint64_t) -> RowTexts { throw std::logic_error("row read"); };
        source.cellText = [&rows](std::uint64_t row, RowColumn column) {
            const RowTexts& texts = rows.rows.at(row);
            switch (column) {
            case RowColumn::Index:
                return texts.index;
            case RowColumn::Value:
                return texts.value;
            case RowColumn::Type:
                return texts.type;
            case RowColumn::Time:
                return texts.time;
            }
            return QString();
        };
    }

    // The list is read only while the recording is held still, before the sheet is filled.
    const RowSource listed = source;
    if (listed.rowTexts) {
        source.rowTexts = [&script, listed](std::uint64_t row) {
            script.log << QStringLiteral("read %1").arg(row);
            return listed.rowTexts(row);
        };
    }
    // An absent cellText is left absent: wrapping it would make the source look as if it could
    // serve single cells.
    if (listed.cellText) {
        source.cellText = [&script, listed](std::uint64_t row, RowColumn column) {
            script.log << QStringLiteral("read %1").arg(row);
            return listed.cellText(row, column);
        };
    }

    QCOMPARE(exportWorkbook(host, source, recordingFactory(script)), ExportOutcome::Saved);

    const qsizetype paused = script.log.indexOf("paused 1");
    const qsizetype resumed = script.log.indexOf("paused 0");
    QVERIFY(paused >= 0 && resumed > paused);
    // The first and last pause are the same line, so the recording is held still only once.
    QCOMPARE(script.log.lastIndexOf("paused 1"), paused);
    QVERIFY(script.log.indexOf("read 0") > paused);
    QVERIFY(script.log.indexOf("read 2") > paused);
    // A regular expression given to a string list has to match the entire line, which is why the
    // pattern ends in .* to cover the row number.
    QVERIFY(script.log.lastIndexOf(QRegularExpression("read .*")) < resumed);
    QVERIFY(resumed < script.log.indexOf(QRegularExpression("Worksheets\\.Add.*")));

    // Every write is checked against the range's extent first.
    for (qsizetype i = 0; i < script.log.size(); ++i) {
        if (script.log[i].startsWith("Item(")) {
            // The check on i comes first and keeps i - 2 from going below the start of the log.
            QVERIFY2(i >= 2 && script.log[i - 2].startsWith("EntireRow.Count") &&
                         script.log[i - 1].startsWith("EntireColumn.Count"),
                     qPrintable(script.log[i]));
        }
    }
    QStringList calls = withoutExtentQueries(script.log);
    // Reads are logged four times a row or once, depending on the source, so they are taken out
    // before the calls are compared.
    calls.removeIf([](const QString& line) { return line.startsWith("read "); });
    const qsizetype columnA = calls.indexOf("Range(4, \"A2\", \"A5\") -> 6");
    // Three rows give A2 to A5, that is 2 + 3. The index must be above 0, both to show the line
    // was found and to allow a look at the call before it.
    QVERIFY(columnA > 0);
    QCOMPARE(calls[columnA - 1], "Item(5, 1, 4, \"Time\")");
    // Each column is a range of its own, so the column in Item is always 1 and row 1 means sheet
    // row 2. For example, Item(7, 2, 1) puts "0L" into B3.
    const QStringList expected = {
        "Range(4, \"A2\", \"A5\") -> 6",
        "Release(5)",
        "NumberFormat(6, \"0_ \")",
        "Item(6, 1, 1, \"1\")",
        "Item(6, 2, 1, \"2\")",
        "Item(6, 3, 1, \"3\")",
        "status finish 25%,please wait...",
        "Range(4, \"B2\", \"B5\") -> 7",
        "Release(6)",
        "NumberFormat(7, \"0.000_ \")",
        "Item(7, 1, 1, \"1.500\")",
        "Item(7, 2, 1, \"0L\")",
        "Item(7, 3, 1, \"-2.25\")",
        "status finish 50%,please wait...",
        "Range(4, \"C2\", \"C5\") -> 8",
        "Release(7)",
        "NumberFormat(8, \"@\")",
        "Item(8, 1, 1, \"DCV V\")",
        "Item(8, 2, 1, \"DCV V\")",
        "Item(8, 3, 1, \"ACV mV\")",
        "status finish 75%,please wait...",
        "Range(4, \"D2\", \"D5\") -> 9",
        "Release(8)",
        "NumberFormat(9, \"@\")",
        "Item(9, 1, 1, \"08:00:00:000\")",
        "Item(9, 2, 1, \"08:00:00:500\")",
        "Item(9, 3, 1, \"08:00:01:000\")",
        "Cells(4) -> 10",
        "Release(9)",
        "EntireColumn.AutoFit(10)",
        "SaveAs(2, \"/data/run.xls\")",
    };
    QCOMPARE(calls.mid(columnA),
             expected + ClosingCalls + QStringList{"status save excel file successfully"});
}

// chosenFile is left empty, which stands for a cancelled dialog. The export must stop there,
// before it creates a server or pauses the recording.
void TestWorkbookClient::exportCancelled()
{
    ServerScript script;
    RecordingExportHost host(script.log);
    const ListedRows rows = threeRows();

    QCOMPARE(exportWorkbook(host, rows.source(), recordingFactory(script)),
             ExportOutcome::Cancelled);

    QCOMPARE(script.log, QStringList{"dialog EXCEL(*.xls) dont-ask"});
    QCOMPARE(script.serversCreated, 0);
}

// The server is started after the dialog but before the pause, so a failed start leaves no pause
// to lift and no status text to replace.
void TestWorkbookClient::exportWithoutServer()
{
    ServerScript script;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    const ListedRows rows = threeRows();

    QCOMPARE(exportWorkbook(host, rows.source(), failingFactory(script)), ExportOutcome::Failed);

    const QStringList expected = {
        "dialog EXCEL(*.xls) dont-ask",
        "create \"Excel.Application\" failed",
        "message [Orvex] EXCEL init error!",
    };
    QCOMPARE(script.log, expected);
}

// One row for each kind of call an export makes up to the save. Only "Workbooks" fails before the
// pause, since it belongs to opening; the others come after the list has been copied.
void TestWorkbookClient::failureStopsExport_data()
{
    QTest::addColumn<QString>("failingMember");
    QTest::addColumn<bool>("pausedBeforeFailure");
    QTest::newRow("workbook collection, while opening") << "Workbooks" << false;
    QTest::newRow("adding the sheet") << "Worksheets.Add" << true;
    QTest::newRow("naming the sheet") << "Name" << true;
    QTest::newRow("a number format") << "NumberFormat" << true;
    QTest::newRow("an extent query") << "EntireRow.Count" << true;
    QTest::newRow("a write") << "Item" << true;
    QTest::newRow("selecting a column") << "Range" << true;
    QTest::newRow("fitting the widths") << "EntireColumn.AutoFit" << true;
    QTest::newRow("saving") << "SaveAs" << true;
}

void TestWorkbookClient::failureStopsExport()
{
    QFETCH(QString, failingMember);
    QFETCH(bool, pausedBeforeFailure);

    ServerScript script;
    script.failingMember = failingMember;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    const ListedRows rows = threeRows();

    QCOMPARE(exportWorkbook(host, rows.source(), recordingFactory(script)), ExportOutcome::Failed);

    // The server's own error text must reach the user unchanged, as the last thing that happens.
    const QString message = "message [Orvex] " + failingMember + " refused by the test server";
    QCOMPARE(script.log.last(), message);
    QVERIFY(!host.paused);
    const QStringList pauses =
        pausedBeforeFailure ? QStringList{"paused 1", "paused 0"} : QStringList();
    QCOMPARE(host.eventsStartingWith("paused"), pauses);
    QVERIFY(!script.log.contains("status save excel file successfully"));

    // The failing call is the first of its member and the last call of the export:
    // after it come only the pause lifted, the closing calls and the message.
    const auto failing = std::find_if(script.log.begin(), script.log.end(), [&](const QString& l) {
        // The bracket keeps "Workbooks" from matching a line of "Workbooks.Add".
        return l.startsWith(failingMember + "(");
    });
    QVERIFY(failing != script.log.end());
    QStringList after(failing + 1, script.log.end());
    after.removeAll("paused 0");
    // Drops the message already checked above, so that what remains can be judged as closing
    // calls.
    after.removeLast();
    // The status pane says the export failed: it is not left on a progress text.
    if (pausedBeforeFailure) {
        QCOMPARE(host.eventsStartingWith("status").last(), "status save excel file failed");
        // The failed status comes after Quit() and before the message, so the pane is already up
        // to date when the message appears.
        QCOMPARE(after.last(), "status save excel file failed");
        after.removeLast();
    }
    for (const QString& line : after) {
        QVERIFY2(line.startsWith("Release(") || line.startsWith("Workbook.Close(") ||
                     line.startsWith("Workbooks.Close(") || line == "Quit()",
                 qPrintable(line));
    }
    // Quit() must come even when opening failed halfway and there was no workbook to close.
    QCOMPARE(after.last(), "Quit()");
    const qsizetype unpaused = script.log.indexOf("paused 0");
    QVERIFY(!pausedBeforeFailure || unpaused < script.log.indexOf("Quit()"));
}

// Such a list is refused before the dialog opens: the log holds the message alone. With 1048575
// rows the formatted range would end at 2 + 1048575 = 1048577, one past the last sheet row. The
// source throws when read, so the count alone must decide.
void TestWorkbookClient::listTooLongForSheet()
{
    ServerScript script;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    const RowSource rows{[] { return std::uint64_t(1048575); },
                         [](std::uint64_t) -> RowTexts { throw std::logic_error("row read"); },
                         {}};

    QCOMPARE(exportWorkbook(host, rows, recordingFactory(script)), ExportOutcome::Failed);

    QCOMPARE(script.log.size(), 1);
    QVERIFY2(script.log[0].startsWith("message [Orvex] The list has 1048575 rows"),
             qPrintable(script.log[0]));
    // The message points the user to the text export instead.
    QVERIFY(script.log[0].contains("SAVE TXT FILE"));
    QCOMPARE(script.serversCreated, 0);
}

// The list may grow while the dialog is open, so the count has to be checked again once the
// recording is paused. Here it is 3 at the first check and 1048575 at the second. By then a server
// is running and the pause is on, and both must be undone.
void TestWorkbookClient::listGrownTooLongWhileChoosing()
{
    ServerScript script;
    RecordingExportHost host(script.log);
    host.chosenFile = Chosen;
    std::uint64_t count = 3;
    host.onChoose = [&] { count = 1048575; };
    const RowSource rows{[&] { return count; },
                         [](std::uint64_t) -> RowTexts { throw std::logic_error("row read"); },
                         {}};

    QCOMPARE(exportWorkbook(host, rows, recordingFactory(script)), ExportOutcome::Failed);

    QVERIFY(script.log.last().startsWith("message [Orvex] The list has 1048575 rows"));
    QCOMPARE(host.eventsStartingWith("paused"), (QStringList{"paused 1", "paused 0"}));
    // The range that would run past the sheet must never be asked for.
    QVERIFY(!script.log.contains("Range(4, \"A2\", \"A1048577\") -> 6"));
    QVERIFY(script.log.contains("Quit()"));
}

// The limit follows from the last formatted row, 2 + count: 1048574 gives 1048576, the last row of
// the sheet, and one more goes past it. The largest count guards against wrapping, as adding 2 to
// it in 64 bits gives 1, which would seem to fit.
void TestWorkbookClient::fitsOnOneSheet_data()
{
    QTest::addColumn<quint64>("rowCount");
    QTest::addColumn<bool>("fits");
    QTest::newRow("empty list") << quint64(0) << true;
    QTest::newRow("formatted row lands on the last sheet row") << quint64(1048574) << true;
    QTest::newRow("formatted row one past the sheet") << quint64(1048575) << false;
    QTest::newRow("as many rows as the sheet") << quint64(1048576) << false;
    QTest::newRow("largest count") << std::numeric_limits<quint64>::max() << false;
}

void TestWorkbookClient::fitsOnOneSheet()
{
    QFETCH(quint64, rowCount);
    QFETCH(bool, fits);
    // The leading :: is needed, because inside the class the plain name finds this test method and
    // not the function under test.
    QCOMPARE(::fitsOnOneSheet(rowCount), fits);
}

// With no decimals the point goes too, giving "0_ "; otherwise there is one zero after the point
// for each decimal.
void TestWorkbookClient::numberFormat_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("format");
    QTest::newRow("no decimals") << 0 << "0_ ";
    QTest::newRow("one decimal") << 1 << "0.0_ ";
    QTest::newRow("three decimals") << 3 << "0.000_ ";
}

void TestWorkbookClient::numberFormat()
{
    QFETCH(int, decimals);
    QFETCH(QString, format);
    QCOMPARE(decimalNumberFormat(decimals), format);
}

// No widget is created here, the host being a recording one, so the tests run without a GUI
// application or a display.
QTEST_GUILESS_MAIN(TestWorkbookClient)
#include "tst_workbook_client.moc"
