// Where HELP looks for the user manual: installed, then next to the program.

#include "core/shell/user_manual.h"

#include <QtTest>

// Compares the whole list that manualCandidates builds from the program's directory and a
// documentation directory given relative to it, so both the paths and their order count.
class TestUserManual : public QObject {
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
};

void TestUserManual::candidates_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QStringList>("paths");
    // The ".." is resolved, not left in the path: /usr/bin with ../share/doc/orvex gives
    // /usr/share/doc/orvex.
    QTest::newRow("installed under /usr")
        << "/usr/bin"
        << "../share/doc/orvex"
        << QStringList{"/usr/share/doc/orvex/orvex-manual.html", "/usr/bin/orvex-manual.html"};
    QTest::newRow("installed under a home prefix")
        << "/home/ana/.local/bin"
        << "../share/doc/orvex"
        << QStringList{"/home/ana/.local/share/doc/orvex/orvex-manual.html",
                       "/home/ana/.local/bin/orvex-manual.html"};
    // An empty documentation directory adds no entry.
    QTest::newRow("the build tree: only next to the program")
        << "/src/build/src/app"
        << "" << QStringList{"/src/build/src/app/orvex-manual.html"};
    // The "." leads back to the program's own directory, so both places are the same file and the
    // second is left out.
    QTest::newRow("documentation beside the program: listed once")
        << "/opt/orvex"
        << "." << QStringList{"/opt/orvex/orvex-manual.html"};
}

void TestUserManual::candidates()
{
    QFETCH(QString, programDir);
    QFETCH(QString, installed);
    QFETCH(QStringList, paths);
    QCOMPARE(manualCandidates(programDir, installed), paths);
}

QTEST_GUILESS_MAIN(TestUserManual)
#include "tst_user_manual.moc"
