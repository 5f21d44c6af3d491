// The names the exports write to: a save dialog's rule (a bare name gets the
// filter's extension) and the text and workbook exports' own (their extension
// always ends the name).

#include "core/export/export_file_name.h"

#include <QtTest>

// Checks two ways of completing a chosen file name from a dialog's filter text. withFilterSuffix()
// adds the filter's extension only to a name that has none, while withExportSuffix() adds it
// unless the name already ends in it. Each _data slot fills the table for the slot of the same
// name, which makes one call per row and compares the whole path, so a changed folder or letter
// case fails too.
class TestExportFileName : public QObject {
    Q_OBJECT

private slots:
    void dialogGivesABareNameTheFiltersExtension_data();
    void dialogGivesABareNameTheFiltersExtension();
    void exportAppendsItsExtensionUnlessTheNameEndsSo_data();
    void exportAppendsItsExtensionUnlessTheNameEndsSo();
};

void TestExportFileName::dialogGivesABareNameTheFiltersExtension_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("named");

    QTest::newRow("bare name") << "*.bmp"
                               << "graph"
                               << "graph.bmp";
    // A final dot with nothing after it is no extension. The dot is not doubled either:
    // "graph..bmp" would fail.
    QTest::newRow("ends in a dot") << "*.bmp"
                                   << "graph."
                                   << "graph.bmp";
    QTest::newRow("already the filter's") << "*.bmp"
                                          << "graph.bmp"
                                          << "graph.bmp";
    // The user's own extension wins over the filter's. withExportSuffix() treats the like case
    // differently, see "data.csv" below.
    QTest::newRow("an extension of its own") << "*.bmp"
                                             << "graph.png"
                                             << "graph.png";
    // Only the part after the last slash is searched for a dot. Searching the whole path would
    // take "1/graph" for an extension and add nothing.
    QTest::newRow("dot in the folder only") << "*.bmp"
                                            << "run.1/graph"
                                            << "run.1/graph.bmp";
    // The extension comes from the pattern in the brackets; the caption before it plays no part.
    QTest::newRow("filter with a caption") << "TXT(*.txt)"
                                           << "/home/u/data"
                                           << "/home/u/data.txt";
    // "*" offers no extension to add, so the name must come back unchanged, without a stray dot.
    QTest::newRow("filter naming no extension") << "All files (*)"
                                                << "data"
                                                << "data";
}

void TestExportFileName::dialogGivesABareNameTheFiltersExtension()
{
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, named);
    // The arguments are the chosen name first, then the filter. Both are strings, so swapping them
    // would still compile.
    QCOMPARE(withFilterSuffix(chosen, filter), named);
}

void TestExportFileName::exportAppendsItsExtensionUnlessTheNameEndsSo_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("text: no extension gets .txt") << "TXT(*.txt)"
                                                  << "data"
                                                  << "data.txt";
    QTest::newRow("text: already .txt, not doubled") << "TXT(*.txt)"
                                                     << "data.txt"
                                                     << "data.txt";
    // The ending is compared without regard to case, and the name keeps the letters as typed.
    QTest::newRow("text: upper-case .TXT counts") << "TXT(*.txt)"
                                                  << "DATA.TXT"
                                                  << "DATA.TXT";
    // The extension is appended, not swapped in, so "data.csv" and "data.txt" do not end up as the
    // same file.
    QTest::newRow("text: another extension keeps it") << "TXT(*.txt)"
                                                      << "data.csv"
                                                      << "data.csv.txt";
    // Finding ".txt" somewhere in the name is not enough; it has to be at the end.
    QTest::newRow("text: .txt inside the name only") << "TXT(*.txt)"
                                                     << "data.txt.bak"
                                                     << "data.txt.bak.txt";
    QTest::newRow("text: a bare .tx is not .txt") << "TXT(*.txt)"
                                                  << "data.tx"
                                                  << "data.tx.txt";
    QTest::newRow("workbook: bare name gets .xls") << "EXCEL(*.xls)"
                                                   << "/home/u/data"
                                                   << "/home/u/data.xls";
    QTest::newRow("workbook: in capitals") << "EXCEL(*.xls)"
                                           << "/home/u/DATA.XLS"
                                           << "/home/u/DATA.XLS";
    // ".xlsx" begins with ".xls" but does not end in it, so a test for a contained ".xls" would
    // wrongly leave this name alone.
    QTest::newRow("workbook: .xlsx is another suffix") << "EXCEL(*.xls)"
                                                       << "/home/u/data.xlsx"
                                                       << "/home/u/data.xlsx.xls";
    // The folder's ".xls" does not count, and the folder itself must come back untouched.
    QTest::newRow("workbook: .xls only on a folder") << "EXCEL(*.xls)"
                                                     << "/home/u.xls/data"
                                                     << "/home/u.xls/data.xls";
}

void TestExportFileName::exportAppendsItsExtensionUnlessTheNameEndsSo()
{
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // The result is the complete path to write to. Giving it to withExportSuffix() again would
    // change nothing, since it then ends in the extension.
    QCOMPARE(withExportSuffix(chosen, filter), written);
}

QTEST_GUILESS_MAIN(TestExportFileName)
#include "tst_export_file_name.moc"
