// The line's status words, which the window's status bar and the broker's status
// topic show, in the window and in the recorder alike.

#include "core/record/line_status.h"

#include <QtTest>

class TestLineStatus : public QObject {
    Q_OBJECT

private slots:
    void words_data();
    void words();
};

void TestLineStatus::words_data()
{
    QTest::addColumn<LineStatus>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");

    QTest::newRow("lost, with the system's reason") << LineStatus::Lost << "input/output error"
                                                    << "meter disconnected: input/output error";
    QTest::newRow("lost, no reason given") << LineStatus::Lost << ""
                                           << "meter disconnected: ";
    QTest::newRow("restored") << LineStatus::Restored << ""
                              << "meter reconnected";
    QTest::newRow("restored ignores a reason") << LineStatus::Restored << "ignored"
                                               << "meter reconnected";
    QTest::newRow("silent") << LineStatus::Silent << ""
                            << "no data from the meter";
    QTest::newRow("speaking again says nothing") << LineStatus::Speaking << ""
                                                 << "";
}

void TestLineStatus::words()
{
    QFETCH(LineStatus, status);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QCOMPARE(lineStatusText(status, reason), text);
}

QTEST_GUILESS_MAIN(TestLineStatus)
#include "tst_line_status.moc"
