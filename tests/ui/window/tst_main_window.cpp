// The main window end to end, offscreen, on a simulated meter: the window and its
// panes, Start/Stop/Reset/Exit, the sampling clock and the MAX/MIN boxes.

#include "app_test_rig.h"

#include "link/serial_port.h"
#include "ui/face/dial_view.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/status_panes.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QtTest>

using namespace std::chrono_literals;
using A = Annunciator;

Q_DECLARE_METATYPE(MeterReading)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<MeterReading>(); }
    void windowAndPanes();
    void statusBarShowsPortAndClock();
    void samplesArriveAtTheChosenRateWithMaxMin();
    void changeOfModeStartsANewRun();
    void overloadFirstInANewModeKeepsTheBoxes();
    void resetWithASampleWaiting();
    void stopIsPromptAndStartOpensAfresh();
    void startOnAMissingPortReportsWhy();
    void startOnABusyPortReportsWhy();
    void startWhileRunningIsRefused();
    void exitEndsTheThreads();
};

void TestMainWindow::windowAndPanes()
{
    AppRig rig;
    MainWindow* frame = rig.frame();
    QCOMPARE(frame->windowTitle(), QStringLiteral("TAVRIN"));
    QCOMPARE(frame->size(), QSize(930, 580));
    QCOMPARE(frame->minimumSize(), frame->maximumSize()); // cannot be resized

    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"FILE", "SET", "HELP"}));
    QStringList fileItems;
    QList<int> fileCommands;
    for (QAction* a : frame->menuBar()->actions().first()->menu()->actions()) {
        fileItems << a->text();
        fileCommands << a->data().toInt();
    }
    QCOMPARE(fileItems,
             (QStringList{"SAVE EXCEL FILE", "SAVE TXT FILE", "Export Graph", "", "EXIT(&X)"}));
    QCOMPARE(fileCommands, (QList<int>{32774, 32773, 32776, 0, 57665}));

    // A highlighted menu item's prompt shows in pane 0 only.
    QAction* exitItem = frame->menuBar()->actions().first()->menu()->actions().last();
    exitItem->showStatusText(frame);
    QCOMPARE(frame->statusPanes()->paneText(StatusPanes::PromptPane), QStringLiteral("exit"));
    QCOMPARE(frame->statusPanes()->paneText(StatusPanes::PortPane),
             QString::fromStdString(rig.meter.portPath()) + ",2400,N,8,1");
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(frame, &leave);
    QCOMPARE(frame->statusPanes()->paneText(StatusPanes::PromptPane), QStringLiteral("ready"));

    // Upper half: graph and list half the width each; lower: the dial column is 409 wide.
    RecordsPane* records = frame->recordsPane;
    QVERIFY(qAbs(records->graphPane->width() - records->width() / 2) <= 0);
    QVERIFY(records->listPane->width() >= records->width() / 2 - 5);
    QCOMPARE(frame->meterPane->dialPane->width(), 409);
    QVERIFY(frame->meterPane->panelPane->width() > 400);
    QVERIFY(records->height() > frame->meterPane->height());

    // Before Start: boxes read 0, Start enabled, Stop disabled.
    FrontPanel* panel = rig.panel();
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("0"));
    QCOMPARE(panel->minTimeBox()->text(), QStringLiteral("0"));
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
}

void TestMainWindow::statusBarShowsPortAndClock()
{
    AppRig rig(QStringLiteral("ttyUSB7"));
    StatusPanes* status = rig.frame()->statusPanes();
    QCOMPARE(status->paneText(StatusPanes::PortPane), QStringLiteral("ttyUSB7,2400,N,8,1"));
    QCOMPARE(status->paneText(StatusPanes::PromptPane), QStringLiteral("ready"));
    const QRegularExpression clock(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QTRY_VERIFY_WITH_TIMEOUT(clock.match(status->paneText(StatusPanes::ClockPane)).hasMatch(),
                             3000);

    // No port listed at all: COM0.
    AppController app(&rig.messages);
    AppController::Options options;
    options.screenWidth = 800;
    app.initInstance(options, [] { return QStringList{QString()}; });
    QCOMPARE(app.portName, QStringLiteral("COM0"));
    QCOMPARE(app.mainFrame()->statusPanes()->paneText(StatusPanes::PortPane),
             QStringLiteral("COM0,2400,N,8,1"));
    QCOMPARE(app.mainFrame()->size(), QSize(800, 580));
}

void TestMainWindow::samplesArriveAtTheChosenRateWithMaxMin()
{
    AppRig rig;
    QVERIFY(rig.meterOpened);
    FrontPanel* panel = rig.panel();
    QSignalSpy shown(panel, &FrontPanel::sampleShown);
    QElapsedTimer clock;
    QList<qint64> shownAt;
    connect(panel, &FrontPanel::sampleShown, this, [&] { shownAt << clock.elapsed(); });

    panel->onStart();
    QVERIFY(rig.messages.messages.empty());
    QVERIFY(!panel->startButton()->isEnabled());
    QVERIFY(panel->stopButton()->isEnabled());
    QCOMPARE(rig.recording().portRunning.load(), 1);
    clock.start();
    rig.meter.start(steadySource(frameFor(1.234, 3, {A::Volt, A::DC, A::Auto})));

    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1, 5000);
    const QString firstMaxTime = panel->maxTimeBox()->text();
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 4, 8000);

    // 120 a minute: 500 ms between samples plus the hand-over delays.
    for (int i = 1; i < 4; ++i) {
        const qint64 gap = shownAt[i] - shownAt[i - 1];
        QVERIFY2(gap >= 490 && gap < 1500, QByteArray::number(gap));
    }
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("1.234V"));
    QCOMPARE(panel->minValueBox()->text(), QStringLiteral("1.234V"));
    QVERIFY(panel->maxTimeBox()->text() != firstMaxTime); // equal readings refresh the time
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$")
                .match(panel->minTimeBox()->text())
                .hasMatch());
    QVERIFY(rig.recording().store.count() >= 4);
    QCOMPARE(rig.recording().store.value(0), 1.234);
    panel->onStop();
}

void TestMainWindow::changeOfModeStartsANewRun()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    int modeStartAtChange = -1;
    int countAtChange = -1;
    connect(panel, &FrontPanel::sampleShown, this, [&](const MeterReading& r) {
        if (r.mode == 4 && modeStartAtChange < 0) {
            modeStartAtChange = rig.recording().store.modeStart();
            countAtChange = rig.recording().store.count();
        }
    });
    panel->onStart();
    rig.meter.start(switchingSource(frameFor(1.234, 3, {A::Volt, A::DC}), 6,
                                    frameFor(12.34, 2, {A::Volt, A::Milli, A::AC})));
    QTRY_VERIFY_WITH_TIMEOUT(modeStartAtChange >= 0, 10000);
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("12.34mV"));
    QCOMPARE(panel->minValueBox()->text(), QStringLiteral("12.34mV"));
    QVERIFY(countAtChange >= 2);
    QCOMPARE(modeStartAtChange, countAtChange - 1);
    panel->onStop();
}

void TestMainWindow::overloadFirstInANewModeKeepsTheBoxes()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    bool overloadShown = false;
    connect(panel, &FrontPanel::sampleShown, this, [&](const MeterReading& r) {
        if (r.mode == 13)
            overloadShown = true;
    });
    panel->onStart();
    MeterDisplay open = displayForValue(1e9, 0); // 0.L
    open.with(A::Ohm).with(A::Mega);
    rig.meter.start(switchingSource(frameFor(1.234, 3, {A::Volt}), 4, encodeDisplay(open)));
    QTRY_VERIFY_WITH_TIMEOUT(overloadShown, 10000);
    QCOMPARE(rig.recording().maxValue, 0.0);
    QCOMPARE(rig.recording().minValue, 0.0);
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("1.234V"));
    QCOMPARE(panel->minValueBox()->text(), QStringLiteral("1.234V"));
    panel->onStop();
}

void TestMainWindow::resetWithASampleWaiting()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    QSignalSpy shown(panel, &FrontPanel::sampleShown);
    panel->onStart();
    rig.meter.start(steadySource(frameFor(2.5, 1, {A::Volt})));
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 2, 8000);
    // The reader takes the next sample at once; the clock shows it 500 ms later.
    QTRY_COMPARE_WITH_TIMEOUT(rig.recording().sampleReady.load(), 1, 2000);
    rig.recording().store.setModeStart(1);
    const int shownBefore = shown.count();

    panel->onReset();
    QCOMPARE(int(rig.recording().store.count()), 0);
    QCOMPARE(int(rig.recording().store.modeStart()), 0);
    QCOMPARE(rig.recording().paused.load(), 0);
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("2.5V")); // Reset keeps the boxes
    QCOMPARE(rig.recording().sampleReady.load(), 1);                // and the waiting sample

    // The waiting sample is shown first, as the start of a new run, while the store
    // is still empty: its run must start at a real slot.
    int modeStartWhenShown = -1;
    connect(panel, &FrontPanel::sampleShown, this, [&] {
        if (modeStartWhenShown < 0)
            modeStartWhenShown = rig.recording().store.modeStart();
    });
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() > shownBefore, 3000);
    QCOMPARE(modeStartWhenShown, 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recording().store.count() >= 1, 3000);
    QVERIFY(rig.recording().store.modeStart() <= rig.recording().store.count());
    panel->onStop();
}

void TestMainWindow::stopIsPromptAndStartOpensAfresh()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    QSignalSpy shown(panel, &FrontPanel::sampleShown);
    panel->onStart();
    rig.meter.start(steadySource(frameFor(7.0, 0, {A::Volt})));
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1, 5000);

    QElapsedTimer t;
    t.start();
    panel->onStop();
    QVERIFY2(t.elapsed() < 200, QByteArray::number(t.elapsed()));
    QVERIFY(!panel->connection().threadsRunning());
    QVERIFY(!panel->connection().isOpen());
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
    QCOMPARE(rig.recording().portRunning.load(), 0);

    const int countAfterStop = rig.recording().store.count();
    panel->onStart();
    QVERIFY(rig.messages.messages.empty());
    QVERIFY(panel->connection().threadsRunning());
    const int shownBefore = shown.count();
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() > shownBefore + 1, 5000);
    QVERIFY(rig.recording().store.count() > countAfterStop); // Stop keeps the recording
    panel->onStop();
}

void TestMainWindow::startOnAMissingPortReportsWhy()
{
    AppRig rig(QStringLiteral("COM0"));
    FrontPanel* panel = rig.panel();
    panel->onStart();
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    const RecordedMessage m = rig.messages.messages.front();
    QCOMPARE(m.caption, QStringLiteral("error"));
    QCOMPARE(m.text.section('\n', 0, 0), QStringLiteral("open port error"));
    QVERIFY2(m.text.section('\n', 1).contains(QStringLiteral("no such device")),
             qPrintable(m.text));
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
    QVERIFY(!panel->connection().threadsRunning());

    // A second Start tries again rather than claiming the port is open.
    panel->onStart();
    QCOMPARE(rig.messages.messages.back().text.section('\n', 0, 0),
             QStringLiteral("open port error"));
}

void TestMainWindow::startOnABusyPortReportsWhy()
{
    AppRig rig;
    SerialPort otherProgram;
    std::error_code error;
    QVERIFY(otherProgram.openPort(rig.meter.portPath(), error));
    rig.panel()->onStart();
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    QCOMPARE(rig.messages.messages[0].text.section('\n', 0, 0), QStringLiteral("open port error"));
    QVERIFY(rig.messages.messages[0].text.contains(QStringLiteral("busy")));
    QVERIFY(!rig.panel()->connection().isOpen());

    otherProgram.closePort();
    rig.panel()->onStart();
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    QVERIFY(rig.panel()->connection().isOpen());
    rig.panel()->onStop();
}

void TestMainWindow::startWhileRunningIsRefused()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->onStart();
    QVERIFY(rig.messages.messages.empty());
    panel->onStart();
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    QCOMPARE(rig.messages.messages[0].text, QStringLiteral("please close port fist"));
    QCOMPARE(rig.messages.messages[0].caption, QStringLiteral("please close port fist"));
    QVERIFY(panel->connection().threadsRunning()); // the running connection is untouched
    panel->onStop();
}

void TestMainWindow::exitEndsTheThreads()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->onStart();
    rig.meter.start(steadySource(frameFor(1.0, 0, {A::Volt})));
    QVERIFY(panel->connection().threadsRunning());
    QTest::mouseClick(panel->exitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frame()->isVisible(), 2000);
    QVERIFY(!panel->connection().threadsRunning());
    QVERIFY(!panel->connection().isOpen());
    QVERIFY(rig.messages.messages.empty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
