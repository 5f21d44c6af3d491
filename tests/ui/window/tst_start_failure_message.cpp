// The message box a failed Start shows: the same words for each step that can fail.

#include "ui/window/start_failure_message.h"

#include <QtTest>

// Runs one table-driven check over the ways a Start can fail. Each row pairs a step and a reason
// with the box text and caption expected for it, and the check builds a StartFailure from the
// first two and compares both strings exactly.
class TestStartFailureMessage : public QObject {
    Q_OBJECT

private slots:
    void eachStepHasItsBox_data();
    void eachStepHasItsBox();
};

// QVariant holds the table's cells, so the enum must be a known metatype before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(StartFailure::Step)

void TestStartFailureMessage::eachStepHasItsBox_data()
{
    QTest::addColumn<StartFailure::Step>("step");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    using Step = StartFailure::Step;
    QTest::newRow("port not opened: the system's reason under the headline")
        << Step::OpenPort << "/dev/ttyUSB0: the device is busy"
        << "open port error\n/dev/ttyUSB0: the device is busy"
        << "error";
    QTest::newRow("no port: where to choose one")
        << Step::NoPort << ""
        << "open port error\nNo port is chosen: choose one in SET, PORT SET."
        << "error";
    // The one row whose caption repeats the text instead of reading "error".
    QTest::newRow("already open") << Step::AlreadyOpen << ""
                                  << "please close port fist"
                                  << "please close port fist";
    QTest::newRow("threads not started") << Step::StartThreads << ""
                                         << "open thread error,try again"
                                         << "error";
}

void TestStartFailureMessage::eachStepHasItsBox()
{
    QFETCH(StartFailure::Step, step);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    const StartFailureMessage message = startFailureMessage(StartFailure{step, reason});
    QCOMPARE(message.text, text);
    QCOMPARE(message.caption, caption);
}

// No application object is created: the check compares strings and opens no window.
QTEST_APPLESS_MAIN(TestStartFailureMessage)
#include "tst_start_failure_message.moc"
