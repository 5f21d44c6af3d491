// The main window end to end, offscreen, on a simulated meter: the window and its
// panes, Start/Stop/Reset/Exit, the sampling clock and the MAX/MIN boxes, and HELP.

#include "accessible_texts.h"
#include "app_test_rig.h"
#include "loopback_port.h"

#include "core/meter/indicator_table.h"
#include "core/record/reading_row.h"
#include "ui/face/dial_view.h"
#include "ui/face/keyed_picture.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/readings_model.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/focus_ring.h"
#include "ui/window/status_panes.h"

#include "link/encoders/simulated_show.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using A = Annunciator;

// Drives the whole application through its widgets and reads the outcome from the views, the
// session and the recorded messages. Most tests build an AppRig, play frames from a simulated
// meter and wait with the QTRY macros, because reading and sampling reach the GUI through the
// event loop. Tests that need their own port list, meter probe or URL opener build an
// AppController directly and set these up before the action that uses them. Modal dialogs are
// answered by a zero timer queued before the action that opens them. Each _data method supplies
// the rows its test fetches with QFETCH.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowAndPanes();
    void statusBarShowsPortAndClock();
    void buttonsDriveTheSessionAndItsSamplesReachTheViews();
    void stopThenStartWithNoByteLeavesThePanelBlank();
    void failedStartIsShownAndStartStaysEnabled();
    void exitEndsTheThreads();
    void autoFindsTheMeterBeforeStart_data();
    void autoFindsTheMeterBeforeStart();
    void autoNeverStartsWhatPortSetIsChanging();
    void exitAfterAnOutageSaysWhatWasNotPublished();
    void portSetIsRefusedWhileRunningAndOkChangesThePort();
    void recordingFillsTheListAndTheGraph();
    void menuExportsSaveWhatTheListAndGraphShow();
    void unpluggedMeterIsSaidAndRecordingResumes();
    void silentMeterIsSaidAndTheNextFrameRestoresThePanel();
    void helpOpensTheManualOrSaysWhereItIs_data();
    void helpOpensTheManualOrSaysWhereItIs();
    void fitsTheScreenAndWorksFromTheKeyboard_data();
    void fitsTheScreenAndWorksFromTheKeyboard();
    void exportGraphGivesABareNameTheExtension_data();
    void exportGraphGivesABareNameTheExtension();
    void screenReaderReadsWhatTheWindowShows();
};

void TestMainWindow::windowAndPanes()
{
    AppRig rig;
    MainWindow* window = rig.window();
    QCOMPARE(window->windowTitle(), QStringLiteral("TAVRIN"));
    QCOMPARE(window->size(), QSize(930, 580));
    QCOMPARE(window->minimumSize(), window->maximumSize()); // cannot be resized

    QStringList menus;
    for (QAction* a : window->menuBar()->actions())
        menus << a->text();
    // Each with its mnemonic (Alt+F, Alt+S, Alt+H); the texts read the same.
    QCOMPARE(menus, (QStringList{"&FILE", "&SET", "&HELP"}));
    QStringList fileItems;
    for (QAction* a : window->menuBar()->actions().first()->menu()->actions()) {
        fileItems << a->text();
    }
    // A separator is an action with an empty text, so the two "" entries fix where the lines fall
    // between the groups of items.
    QCOMPARE(fileItems, (QStringList{"SAVE &EXCEL FILE", "SAVE &TXT FILE", "Export &Graph", "",
                                     "&Open Recording\u2026", "&Live Analysis", "", "EXIT(&X)"}));
    // The other tests trigger menu items through this struct, so its members must be the actions
    // carrying these texts.
    const MainWindow::Actions& actions = window->actions();
    QCOMPARE(actions.saveWorkbook->text(), QStringLiteral("SAVE &EXCEL FILE"));
    QCOMPARE(actions.saveText->text(), QStringLiteral("SAVE &TXT FILE"));
    QCOMPARE(actions.exportGraph->text(), QStringLiteral("Export &Graph"));
    QCOMPARE(actions.exit->text(), QStringLiteral("EXIT(&X)"));
    QCOMPARE(actions.portSet->text(), QStringLiteral("&PORT SET"));
    QCOMPARE(actions.help->text(), QStringLiteral("&HelpTopic"));
    QCOMPARE(actions.help->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(actions.openRecording->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(actions.liveAnalysis->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

    // A highlighted menu item's prompt shows in pane 0 only.
    QAction* exitItem = window->menuBar()->actions().first()->menu()->actions().last();
    // Sends the window the same status tip event that highlighting the item with the mouse or
    // keyboard would.
    exitItem->showStatusText(window);
    QCOMPARE(statusOf(window)->paneText(StatusPanes::PromptPane), QStringLiteral("exit"));
    QCOMPARE(statusOf(window)->paneText(StatusPanes::PortPane),
             QString::fromStdString(rig.meter.portPath()) + ",2400,N,8,1");
    // An empty tip is what Qt sends when the highlight leaves the menu. The window must answer it
    // with "ready" and not with a blank pane.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(window, &leave);
    QCOMPARE(statusOf(window)->paneText(StatusPanes::PromptPane), QStringLiteral("ready"));

    // Upper half: graph and list half the width each; lower: the dial column is 409 wide.
    RecordsPane* records = partOf<RecordsPane>(window);
    // Integer division rounds down, so a records pane 929 wide would ask for a graph of exactly
    // 464. The list below is given 5 pixels of slack, the graph none.
    QVERIFY(qAbs(rig.graph()->width() - records->width() / 2) <= 0);
    QVERIFY(partOf<ReadingsList>(window)->width() >= records->width() / 2 - 5);
    QCOMPARE(rig.dial()->width(), 409);
    QVERIFY(rig.panel()->width() > 400);
    QVERIFY(records->height() > partOf<MeterPane>(window)->height());

    // Before Start: boxes read 0, Start enabled, Stop disabled.
    FrontPanel* panel = rig.panel();
    // "0" is the state before a first run. After a Reset the boxes are empty instead, which
    // buttonsDriveTheSessionAndItsSamplesReachTheViews checks, so the two texts are not
    // interchangeable.
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("0"));
    QCOMPARE(panel->minTimeBox()->text(), QStringLiteral("0"));
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
}

void TestMainWindow::statusBarShowsPortAndClock()
{
    // The port need not exist: its name is shown as given, and opening it is left to Start.
    AppRig rig(QStringLiteral("ttyUSB7"));
    StatusPanes* status = rig.status();
    QCOMPARE(status->paneText(StatusPanes::PortPane), QStringLiteral("ttyUSB7,2400,N,8,1"));
    QCOMPARE(status->paneText(StatusPanes::PromptPane), QStringLiteral("ready"));
    const QRegularExpression clock(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // The clock's first text may come a moment after the window is built, so its form is waited
    // for and its value is not compared.
    QTRY_VERIFY_WITH_TIMEOUT(clock.match(status->paneText(StatusPanes::ClockPane)).hasMatch(),
                             3000);

    // No port listed at all: COM0.
    AppController app(&rig.messages);
    AppController::Options options;
    // The window's width follows screenWidth and not the area: 800 gives 800x580 here although the
    // area is 1280 wide, while the rig's 1024 gives 930x580.
    options.screenWidth = 800;
    options.availableArea = QRect(0, 0, 1280, 1024); // a screen it fits on
    // The list holds one entry whose fields are all blank, and the options name no port, so
    // neither source yields a name and the fallback is used.
    app.initInstance(options, [] { return std::vector<SerialPortEntry>{SerialPortEntry{}}; });
    QCOMPARE(app.settings().portName, QStringLiteral("COM0"));
    QCOMPARE(statusOf(app.mainWindow())->paneText(StatusPanes::PortPane),
             QStringLiteral("COM0,2400,N,8,1"));
    QCOMPARE(app.mainWindow()->size(), QSize(800, 580));
}

void TestMainWindow::buttonsDriveTheSessionAndItsSamplesReachTheViews()
{
    AppRig rig;
    QVERIFY(rig.meterOpened);
    FrontPanel* panel = rig.panel();
    DialView* dial = rig.dial();
    // Set up before Start so that the first sample is counted too.
    QSignalSpy recorded(&rig.session(), &MeterSession::sampleRecorded);

    // One steady value makes both extremes predictable: 1.234 with three decimals in volts must
    // read "1.234V" in the MAX box and in the MIN box.
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.234, 3, {A::Volt, A::DC, A::Auto}))));
    QVERIFY(rig.messages.messages.empty());
    QVERIFY(!panel->startButton()->isEnabled());
    QVERIFY(panel->stopButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(recorded.count() >= 2, 10000);
    QCOMPARE(panel->maxValueBox()->text(), QStringLiteral("1.234V"));
    QCOMPARE(panel->minValueBox()->text(), QStringLiteral("1.234V"));
    // The time of a sample cannot be foretold, so the box is compared with what the session itself
    // holds for it.
    QCOMPARE(panel->maxTimeBox()->text(), rig.session().maxMinBoxes().maxTime);
    QCOMPARE(dial->dialValue, 1.234);

    // The click is delivered directly, and no event loop runs before the three checks that follow.
    // A frame still queued from the meter therefore cannot move the dial or refill the boxes in
    // between.
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    QCOMPARE(dial->dialValue, 0.0);
    QCOMPARE(int(dial->dialRange), 0);
    QCOMPARE(panel->maxValueBox()->text(), QString()); // a new run: the boxes are cleared

    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    // Stop is synchronous: once the click returns, both the session and its threads must have
    // ended, so these are checked without waiting.
    QVERIFY(!rig.session().isRunning());
    QVERIFY(!rig.session().threadsRunning());
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
}

void TestMainWindow::stopThenStartWithNoByteLeavesThePanelBlank()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    // Tells when the panel has really drawn a frame; without that wait the panel could be blank at
    // the end simply because nothing had ever been lit.
    QSignalSpy updates(panel, &FrontPanel::segmentsUpdated);
    QVERIFY(rig.startStreaming(steadySource(frameFor(8.88, 2, {A::Volt, A::DC}))));
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 1, 5000);

    // Frames queue while the GUI thread is busy; then the line falls silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The sleep above does not run the event loop, as QTest::qWait would, so frames that arrived
    // meanwhile are still undelivered here. The simulator is stopped before the restart, so no new
    // byte can come: an indicator lit after it could only stem from the earlier run.
    rig.meter.stop();
    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    QVERIFY(rig.session().isRunning());
    // Runs the event loop for a second, giving any leftover frame of the first run its chance to
    // reach the panel before the indicators are looked at.
    QTest::qWait(1000);
    for (int i = 0; i < IndicatorCount; ++i) {
        // Not every index needs to have a picture on the panel; those without one are passed over.
        if (KeyedPicture* indicator = panel->indicator(i))
            QVERIFY2(!indicator->isLit(), qPrintable(QString::number(i)));
    }
}

void TestMainWindow::failedStartIsShownAndStartStaysEnabled()
{
    // A name that cannot be opened as a port. Building the rig with it is no error; exactly one
    // message must come, from the click on Start.
    AppRig rig(QStringLiteral("COM0"));
    FrontPanel* panel = rig.panel();
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    QCOMPARE(rig.messages.messages[0].caption, QStringLiteral("error"));
    QCOMPARE(rig.messages.messages[0].kind, MessageKind::Error);
    // Only the first line of the text is fixed: "open port error\nreason" yields "open port
    // error", and what follows the line break may differ between systems.
    QCOMPARE(rig.messages.messages[0].text.section('\n', 0, 0), QStringLiteral("open port error"));
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(!panel->stopButton()->isEnabled());
}

void TestMainWindow::exitEndsTheThreads()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.0, 0, {A::Volt}))));
    QVERIFY(rig.session().threadsRunning());
    // Exit is pressed while frames are still coming in, so closing has to end a running session
    // and not just hide an idle window.
    QTest::mouseClick(panel->exitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window()->isVisible(), 2000);
    // Threads and port are looked at as soon as the window is gone and without waiting: closing
    // must have released both by then.
    QVERIFY(!rig.session().threadsRunning());
    QVERIFY(!rig.session().portOpen());
    QVERIFY(rig.messages.messages.empty());
}

// Nobody listens at the broker's address: Exit gives the publisher its grace,
// then says how many readings it could not publish, in the status bar and as an
// event line in the journal, and closes.
void TestMainWindow::exitAfterAnOutageSaysWhatWasNotPublished()
{
    PublisherSettings publishing;
    publishing.broker.host = QStringLiteral("127.0.0.1");
    // A loopback port with no listener, so no reading can be delivered and each row of the list
    // counts as unpublished.
    publishing.broker.port = freeLoopbackPort();
    publishing.meterId = QStringLiteral("exit");
    AppRig rig(QString(), QRect(0, 0, 1280, 1024), publishing);
    QTemporaryDir journals;
    // The rig switches the journal off so that tests leave the user's recordings alone. Naming a
    // temporary directory before Start gives this run a journal of its own.
    rig.session().setJournalDirectory(journals.path());
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.0, 0, {A::Volt}))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.readings().rowCount() >= 3, 10000);
    QTest::mouseClick(rig.panel()->exitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window()->isVisible(), 15000);
    // Counted after the window has closed, because samples may go on arriving between the wait for
    // three rows and the end of the session. An earlier count could fall short of the number in
    // the note.
    const int rows = rig.readings().rowCount();
    const QString said = QStringLiteral("%1 readings not published").arg(rows);
    QCOMPARE(rig.status()->paneText(StatusPanes::MessagePane), said);
    QTRY_VERIFY(rig.session().journalSettled()); // the note goes in on the journal's thread
    const QStringList files = QDir(journals.path()).entryList({QStringLiteral("*.tsv")});
    // One Start makes one journal file, so first() below can only be that run's.
    QCOMPARE(files.size(), 1);
    QFile journal(QDir(journals.path()).filePath(files.first()));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // trimmed() drops the final line break; otherwise split() would end with an empty element and
    // last() would not be the note.
    const QList<QByteArray> lines = journal.readAll().trimmed().split('\n');
    // The note is marked by "# ", which sets it apart from the rows. Only its start and end are
    // compared, so it may carry more in between.
    QVERIFY2(lines.last().startsWith("# ") && lines.last().endsWith(said.toUtf8()),
             lines.last().constData());
    // With 4 rows the file has 6 lines. Nothing else may be written, and no row may be missing
    // although the broker was never reached.
    QCOMPARE(lines.size(), rows + 2); // the header, the rows, the note
}

void TestMainWindow::portSetIsRefusedWhileRunningAndOkChangesThePort()
{
    AppRig rig;
    const QString meterPort = QString::fromStdString(rig.meter.portPath());
    QVERIFY(rig.startStreaming(steadySource(frameFor(1.0, 0, {A::Volt}))));
    // No answer is queued here because no dialog may open: the action has to return with a message
    // while the session runs.
    rig.window()->actions().portSet->trigger();
    QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    QCOMPARE(rig.messages.messages[0].text, QStringLiteral("please stop com first"));
    QCOMPARE(rig.messages.messages[0].caption, QStringLiteral("error"));
    QCOMPARE(rig.messages.messages[0].kind, MessageKind::Error);
    QTest::mouseClick(rig.panel()->stopButton(), Qt::LeftButton);

    // The dialog offers the port given on the command line; a slower rate and OK.
    QString offered;
    // Queued before trigger(), which returns only when the modal dialog has closed. References to
    // locals are fine for the same reason: the timer fires while this method is still waiting in
    // the call.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* ports = dialog->findChild<QComboBox*>();
        // The rig lists no ports at all, so the name offered can only come from the current
        // settings.
        offered = ports->currentText();
        dialog->findChild<QSlider*>()->setValue(30);
        dialog->accept();
    });
    rig.window()->actions().portSet->trigger();
    QCOMPARE(offered, meterPort);
    // OK without touching the port must keep it, while the slider's 30 becomes the sampling rate.
    // The next lines check that the status bar was refreshed with the same port.
    QCOMPARE(rig.app->settings().portName, meterPort);
    QCOMPARE(int(rig.app->settings().samplingRate), 30);
    QCOMPARE(rig.status()->paneText(StatusPanes::PortPane), meterPort + ",2400,N,8,1");

    // Escape changes nothing.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The slider is moved before Escape on purpose: a dialog that wrote its settings while
        // being operated would leave 5 behind instead of 30.
        dialog->findChild<QSlider*>()->setValue(5);
        dialog->reject();
    });
    rig.window()->actions().portSet->trigger();
    QCOMPARE(int(rig.app->settings().samplingRate), 30);
}

namespace {

// Counts the lit indicators and skips indexes without a picture. Zero means a blank panel, which
// is how the tests for an unplugged and a silent meter tell that no old reading is left standing.
int visibleIndicatorCount(FrontPanel* panel)
{
    int count = 0;
    for (int i = 0; i < IndicatorCount; ++i)
        if (KeyedPicture* indicator = panel->indicator(i); indicator && indicator->isLit())
            ++count;
    return count;
}

} // namespace

void TestMainWindow::recordingFillsTheListAndTheGraph()
{
    AppRig rig;
    // What the session recorded, as the list must show it.
    std::vector<RowTexts> recorded;
    // Rebuilds each row from the signal's own arguments, without asking the model, so the
    // comparison below sets two separate results side by side. Connected before Start, or the
    // first rows would be missing here.
    connect(&rig.session(), &MeterSession::sampleRecorded, this,
            [&](const MeterReading& r, quint64 index, const LocalTime& at) {
                recorded.push_back(rowTexts(index, rowFor(r, timeOfDayMs(at))));
            });
    MeterDisplay open = displayForValue(1e9, 0);
    open.with(A::Ohm).with(A::Kilo);
    // The source begins with the volt frame and then changes to the open-circuit one, so a single
    // recording holds both a plain negative value and an overload. Five samples are waited for so
    // that the last comes from after the change.
    QVERIFY(rig.startStreaming(
        switchingSource(frameFor(-0.512, 3, {A::Volt, A::DC}), 6, encodeDisplay(open))));
    QTRY_VERIFY_WITH_TIMEOUT(recorded.size() >= 5, 15000);

    const ReadingsModel& rows = rig.readings();
    // No event loop runs between the wait above and these comparisons, so the number of rows
    // cannot grow while they are being read.
    QCOMPARE(rows.rowCount(), int(recorded.size()));
    for (int i = 0; i < rows.rowCount(); ++i) {
        const RowTexts shown = rows.rowTexts(i);
        QCOMPARE(shown.index, recorded[std::size_t(i)].index);
        QCOMPARE(shown.value, recorded[std::size_t(i)].value);
        QCOMPARE(shown.type, recorded[std::size_t(i)].type);
        QCOMPARE(shown.time, recorded[std::size_t(i)].time);
    }
    QCOMPARE(rows.rowTexts(0).value, QStringLiteral("-0.512"));
    QCOMPARE(rows.rowTexts(rows.rowCount() - 1).value, QStringLiteral("0L"));
    QCOMPARE(rows.rowTexts(rows.rowCount() - 1).type, QStringLiteral("OHM K\u03A9"));

    // The graph follows: its trace covers the current function's samples.
    TrendGraph* graph = rig.graph();
    const QImage picture = graph->renderForExport();
    // Counts pixels of pure red, each comparison adding 0 or 1. The scan starts at column 51, so
    // red in the strip to the left of it does not count as trace.
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 51; x < picture.width(); ++x)
            red += picture.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(red > 0);
}

void TestMainWindow::menuExportsSaveWhatTheListAndGraphShow()
{
    AppRig rig;
    QTemporaryDir dir;
    QString answer;
    // Takes the place of the file dialog. It captures answer by reference, so setting answer
    // before each trigger decides where that export goes.
    rig.window()->setFileChooser([&](const QString&, ExportHost::Overwrite) { return answer; });
    QVERIFY(rig.startStreaming(steadySource(frameFor(12.34, 2, {A::Volt, A::Milli, A::AC}))));
    const ReadingsModel& rows = rig.readings();
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowCount() >= 3, 10000);
    // Recording is stopped before saving so that the list stays as it is while the file is
    // compared with it row by row.
    QTest::mouseClick(rig.panel()->stopButton(), Qt::LeftButton);
    StatusPanes* status = rig.status();

    // Written on a worker: said once the file is whole.
    answer = dir.filePath(QStringLiteral("log.txt"));
    rig.window()->actions().saveText->trigger();
    QTRY_COMPARE(status->paneText(StatusPanes::MessagePane),
                 QStringLiteral("save txt file successfully"));
    QFile text(answer);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray bytes = text.readAll(); // UTF-16, little-endian, no byte-order mark
    // Two bytes make one UTF-16 unit, hence the halved size: 40 bytes are 20 characters. Reading
    // them in place relies on a little-endian host, matching the file's byte order.
    const QString lines =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const RowTexts first = rows.rowTexts(0);
    // A row is its four texts joined by tabs, with one more tab before the line end. Since the
    // file must begin with the first row, there is no heading line.
    QVERIFY(lines.startsWith(first.index + u'\t' + first.value + u'\t' + first.type + u'\t' +
                             first.time + QStringLiteral("\t\r\n")));
    // Each row ends in exactly one line break, so three rows give three breaks; a heading or a
    // blank last line would raise the count.
    QCOMPARE(lines.count(QStringLiteral("\r\n")), rows.rowCount());

    answer = dir.filePath(QStringLiteral("graph.bmp"));
    rig.window()->actions().exportGraph->trigger();
    QTRY_VERIFY(QFileInfo::exists(answer)); // put in place only once whole
    QFile bitmap(answer);
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    // "BM" is the signature that opens a Windows bitmap, so this checks the format and not merely
    // that a file was made.
    QCOMPARE(bitmap.read(2), QByteArray("BM"));

    answer = dir.filePath(QStringLiteral("log"));
    // Given without an extension on purpose: "log" must be completed to "log.xls", the name opened
    // below.
    rig.window()->actions().saveWorkbook->trigger();
    QTRY_COMPARE(status->paneText(StatusPanes::MessagePane),
                 QStringLiteral("save excel file successfully"));
    QFile workbook(dir.filePath(QStringLiteral("log.xls")));
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    QCOMPARE(workbook.read(2), QByteArray("PK")); // a zip: the workbook's parts
    // Success is told in the status bar alone, with no message box, and none of the three exports
    // may leave the session paused.
    QVERIFY(rig.messages.messages.empty());
    QVERIFY(!rig.session().isPaused());
}

void TestMainWindow::unpluggedMeterIsSaidAndRecordingResumes()
{
    QTemporaryDir dir;
    // The session is given this symbolic link as its port. A replugged device can then appear
    // under the same name, although each simulator has a path of its own.
    const QString link = dir.filePath(QStringLiteral("meter"));
    auto meter = std::make_unique<MeterSimulator>();
    std::error_code error;
    QVERIFY(meter->open(error));
    QVERIFY(QFile::link(QString::fromStdString(meter->portPath()), link));
    AppRig rig(link);
    FrontPanel* panel = rig.panel();
    StatusPanes* status = rig.status();
    // The rig's startStreaming would play its own simulator, which is not the one behind the link.
    // So Start is clicked directly and the meter made here is started by hand.
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    meter->start(steadySource(frameFor(1.5, 1, {A::Volt, A::DC})));
    const ReadingsModel& rows = rig.readings();
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowCount() >= 2, 10000);

    meter->hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(status->paneText(StatusPanes::MessagePane)
                                 .startsWith(QStringLiteral("meter disconnected: ")),
                             3000);
    // ... and so does a screen reader: the pane's text is its accessible name.
    const std::vector<SpokenText> spoken = spokenChildren(status);
    QVERIFY(std::any_of(spoken.begin(), spoken.end(), [](const SpokenText& pane) {
        return pane.name.startsWith(QStringLiteral("meter disconnected: "));
    }));
    // The last reading must not stay on the panel once the meter is gone, or it would pass for a
    // live one.
    QCOMPARE(visibleIndicatorCount(panel), 0);
    QVERIFY(panel->stopButton()->isEnabled()); // still recording: Stop ends the waiting
    // Remembered so that resumed recording can be recognised by growth: the rows from before the
    // hang-up have to stay in the list.
    const int rowsBefore = rows.rowCount();

    MeterSimulator replugged;
    QVERIFY(replugged.open(error));
    // QFile::link does not replace an existing name, so the old link goes first. The new simulator
    // is already open by then, and the name leads to a working port the moment it reappears.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QString::fromStdString(replugged.portPath()), link));
    replugged.start(steadySource(frameFor(2.5, 1, {A::Volt, A::DC})));
    QTRY_COMPARE_WITH_TIMEOUT(status->paneText(StatusPanes::MessagePane),
                              QStringLiteral("meter reconnected"), 3000);
    // Recording resumes with the new meter's readings. A sample taken before the
    // hang-up may be shown late, and a sample can be shown before the frame it
    // came from reaches the panel: both are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowCount() > rowsBefore &&
                                 rows.rowTexts(rows.rowCount() - 1).value == QStringLiteral("2.5"),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleIndicatorCount(panel) > 0, 3000);
    // The session is stopped before the simulator, so that ending the test is not taken for
    // another unplugged meter.
    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    replugged.stop();
}

void TestMainWindow::silentMeterIsSaidAndTheNextFrameRestoresThePanel()
{
    AppRig rig;
    ReaderSettings quick;
    // Lies between the two gaps played below: 250 ms between ordinary frames is under the 600 ms
    // limit and raises nothing, while 2000 ms is well over it. Changing one of these numbers means
    // checking the others.
    quick.silenceAfter = std::chrono::milliseconds(600);
    rig.session().setReaderSettings(quick);
    // The count is shared through a pointer because a closure capturing by value cannot change its
    // copies, and copies of the source must go on from the same number.
    auto played = std::make_shared<int>(0);
    const ReadingFrame frame = frameFor(3.3, 1, {A::Volt, A::DC});
    QVERIFY(rig.startStreaming([=]() -> std::optional<MeterSimulator::Step> {
        // Two frames, a long silence, then frames again.
        const auto gap =
            ++*played == 2 ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(250);
        // The gap follows the frame: call 1 gives 250 ms, call 2 gives 2000 ms, and from call 3 on
        // it is 250 ms again, so frames resume by themselves.
        return MeterSimulator::Step{{frame.begin(), frame.end()}, gap};
    }));
    StatusPanes* status = rig.status();
    QTRY_COMPARE_WITH_TIMEOUT(status->paneText(StatusPanes::MessagePane),
                              QStringLiteral("no data from the meter"), 5000);
    // Checked together with the message and without waiting: when the silence is announced, the
    // panel has to be blank already.
    QCOMPARE(visibleIndicatorCount(rig.panel()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(visibleIndicatorCount(rig.panel()) > 0, 5000);
    // The next frame also takes back the notice, so the pane is empty again and does not go on
    // claiming silence.
    QCOMPARE(status->paneText(StatusPanes::MessagePane), QString());
}

void TestMainWindow::helpOpensTheManualOrSaysWhereItIs_data()
{
    // The two flags choose which step fails: finding the manual or having it opened. With the
    // manual missing, viewerOpensIt is true in its row, so a wrong call to the viewer would
    // succeed and show up in the list of opened addresses.
    QTest::addColumn<bool>("manualThere");
    QTest::addColumn<bool>("viewerOpensIt");
    QTest::addColumn<QString>("message"); // %1: the manual's path; empty: none
    QTest::newRow("shown in the viewer") << true << true << "";
    QTest::newRow("no viewer: where it is")
        << true << false << "No program could open the user manual. Open it in a web browser:\n%1";
    QTest::newRow("not installed: where it belongs")
        << false << true << "The user manual is not installed. It belongs here:\n%1";
}

void TestMainWindow::helpOpensTheManualOrSaysWhereItIs()
{
    QFETCH(bool, manualThere);
    QFETCH(bool, viewerOpensIt);
    QFETCH(QString, message);

    // The program's directory as the build tree has it: the manual beside the program.
    QTemporaryDir programDir;
    const QString manual = programDir.filePath(QStringLiteral("orvex-manual.html"));
    // An empty file is enough, since the program has only to find it and hand over its address;
    // nothing here reads the contents.
    if (manualThere) {
        QFile file(manual);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    MessageRecorder messages;
    AppController app(&messages);
    QList<QUrl> opened;
    // Stands in for the desktop's viewer: it notes each address asked for and reports success or
    // failure as the data row says, so no browser is started.
    app.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return viewerOpensIt;
    });
    AppController::Options options;
    // No session is started in this test, so the port only has to be a name.
    options.port = QStringLiteral("/dev/null");
    options.screenWidth = 1024;
    options.programDir = programDir.path();
    options.journal = false;
    QVERIFY(app.initInstance(options, [] { return std::vector<SerialPortEntry>(); }));

    app.mainWindow()->actions().help->trigger();
    // Without a manual the opener must not be called at all, which the empty list shows; with one,
    // it is called exactly once and with a file URL.
    QCOMPARE(opened, manualThere ? QList<QUrl>{QUrl::fromLocalFile(manual)} : QList<QUrl>{});
    if (message.isEmpty()) {
        QVERIFY(messages.messages.empty());
        return;
    }
    QCOMPARE(messages.messages.size(), std::size_t(1));
    QCOMPARE(messages.messages[0].caption, QStringLiteral("HelpTopic"));
    const QString text = messages.messages[0].text;
    // With the manual present the whole text is known. Otherwise the installed path depends on
    // where the program lives, so filling %1 with nothing leaves the fixed beginning to compare,
    // and the path is checked only by its ending.
    if (manualThere) {
        QCOMPARE(text, message.arg(manual));
    } else {
        // Where it belongs: the installed place, the first one looked at.
        QVERIFY2(text.startsWith(message.arg(QString())) &&
                     text.endsWith(QStringLiteral("/share/doc/orvex/orvex-manual.html")),
                 qPrintable(text));
    }
}

namespace {

// Whether all of `w` can be seen in the window: inside the scroll area's
// viewport when the views scroll, else inside the window.
bool inView(MainWindow* window, QWidget* w)
{
    // Both rectangles are brought into the window's coordinates before they are compared.
    // contains() asks for the whole widget, so one cut off by a single pixel counts as not in
    // view.
    const QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    QRect visible = window->rect();
    if (auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget()))
        visible =
            QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
    return visible.contains(shown);
}

// The four panes F6 moves between, in its order.
std::array<QWidget*, 4> panesOf(MainWindow* window)
{
    // The index in this array is the pane number used by the tests: 0 graph, 1 list, 2 dial, 3
    // front panel. Changing the order changes what paneOf returns and what the F6 checks expect.
    return {partOf<TrendGraph>(window), partOf<ReadingsList>(window), partOf<DialView>(window),
            partOf<FrontPanel>(window)};
}

// Maps a widget to its pane's number, whether the focus is on the pane itself or on a control
// within it. isAncestorOf() is false for the widget itself, hence the separate comparison. A null
// widget or one outside the four panes gives -1.
int paneOf(MainWindow* window, const QWidget* w)
{
    const std::array<QWidget*, 4> panes = panesOf(window);
    for (int i = 0; i < 4; ++i)
        if (w && (panes[std::size_t(i)] == w || panes[std::size_t(i)]->isAncestorOf(w)))
            return i;
    return -1;
}

// Tabs once round the window's controls, checking each is scrolled into view and
// ringed as the focus reaches it; returns those it reached.
QList<QWidget*> tabRound(MainWindow* window)
{
    QList<QWidget*> reached;
    // The round ends when the focus comes back to a control already noted, or is lost; 20 steps
    // only bound the loop. The control it set out from is noted last, when Tab returns to it.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || reached.contains(focused))
            break;
        reached << focused;
        // An empty list on failure makes the caller's contains() checks fail too, with the warning
        // naming the control at fault.
        if (!inView(window, focused) || partOf<FocusRing>(window)->target() != focused) {
            qWarning("%s not shown with its ring", qPrintable(focused->accessibleName()));
            return {};
        }
    }
    return reached;
}

} // namespace

void TestMainWindow::fitsTheScreenAndWorksFromTheKeyboard_data()
{
    QTest::addColumn<QRect>("area");
    // Whether the views scroll follows from the height: the fixed window needs 580 pixels, so 480
    // and 570 are too low, while 600 and 720 hold it.
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("800x480 bench panel") << QRect(0, 0, 800, 480) << true;
    QTest::newRow("1024x600 under a 30-pixel desktop panel") << QRect(0, 30, 1024, 570) << true;
    QTest::newRow("1024x600 with no panel: the fixed window") << QRect(0, 0, 1024, 600) << false;
    QTest::newRow("1280x720: the fixed window") << QRect(0, 0, 1280, 720) << false;
}

void TestMainWindow::fitsTheScreenAndWorksFromTheKeyboard()
{
    QFETCH(QRect, area);
    QFETCH(bool, scrolls);
    AppRig rig(QString(), area);
    MainWindow* window = rig.window();
    // Without an active window QApplication::focusWidget() may be null, and the key presses below
    // are sent to it or judged by it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    FrontPanel* panel = rig.panel();

    // The window with its frame lies on the area; it keeps its fixed size where it fits.
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2+%3+%4")
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(window->x())
                            .arg(window->y())));
    // The central widget is a scroll area only when the views do not fit. inView relies on the
    // same test to choose the rectangle it measures against.
    QCOMPARE(qobject_cast<QScrollArea*>(window->centralWidget()) != nullptr, scrolls);
    if (!scrolls) {
        QCOMPARE(window->size(), QSize(area.width() > 800 ? 930 : 800, 580));
        QCOMPARE(window->minimumSize(), window->maximumSize());
    }
    QVERIFY(window->statusBar()->isVisible());
    QVERIFY(window->rect().contains(
        QRect(window->statusBar()->mapTo(window, QPoint(0, 0)), window->statusBar()->size())));

    // F6 and Shift+F6 go round the four panes in order, each shown with its ring.
    QList<int> visited;
    // Five presses for four panes: the last must land where the first did, which shows that the
    // round closes.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window, Qt::Key_F6);
        visited << paneOf(window, QApplication::focusWidget());
        QCOMPARE(partOf<FocusRing>(window)->target(), QApplication::focusWidget());
        // Only the list is excused from fitting whole into the viewport; its ring is still checked
        // above.
        QVERIFY(inView(window, QApplication::focusWidget()) ||
                QApplication::focusWidget() ==
                    partOf<ReadingsList>(window)); // the list may be taller
    }
    // Which pane F6 reaches first is left open; only the order from there counts. Starting at 2,
    // the round must read 2, 3, 0, 1, 2.
    const int first = visited[0];
    QCOMPARE(visited,
             (QList<int>{first, (first + 1) % 4, (first + 2) % 4, (first + 3) % 4, first}));
    QTest::keyClick(window, Qt::Key_F6, Qt::ShiftModifier);
    // One step back is the same as three steps on, modulo four: from pane 0 it leads to 3, with no
    // negative remainder to deal with.
    QCOMPARE(paneOf(window, QApplication::focusWidget()), (first + 3) % 4);

    // Tab reaches Start, Reset, Exit and the boxes, each scrolled into view.
    while (paneOf(window, QApplication::focusWidget()) != 3)
        QTest::keyClick(window, Qt::Key_F6);
    // Entering the front panel by F6 puts the focus on Start, so the Tab round begins from a known
    // control. Stop is disabled while nothing runs and is looked for later, during recording.
    QCOMPARE(QApplication::focusWidget(), panel->startButton());
    QList<QWidget*> reached = tabRound(window);
    for (QWidget* control :
         {static_cast<QWidget*>(panel->resetButton()), static_cast<QWidget*>(panel->exitButton()),
          static_cast<QWidget*>(panel->minTimeBox())})
        QVERIFY2(reached.contains(control), qPrintable(control->accessibleName()));

    // From the list, F5 starts and Shift+F5 stops; Ctrl+R resets on the way.
    while (paneOf(window, QApplication::focusWidget()) != 1)
        QTest::keyClick(window, Qt::Key_F6);
    // Sent to the list and not to the panel, so it shows that the shortcut works wherever the
    // focus is in the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    // Should F5 ever miss, say where the key went and what the session said.
    const auto why = [&] {
        return QStringLiteral("focus %1, active %2, start enabled %3, messages: %4")
            .arg(QApplication::focusWidget()
                     ? QApplication::focusWidget()->metaObject()->className()
                     : "none")
            .arg(QApplication::activeWindow()
                     ? QApplication::activeWindow()->metaObject()->className()
                     : "none")
            .arg(panel->startButton()->isEnabled())
            .arg(rig.messages.messages.empty() ? QString("none") : rig.messages.messages[0].text);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(rig.session().isRunning(), qPrintable(why()), 10000);
    // The meter is started by itself because F5 has already started the session; startStreaming
    // would click Start again.
    rig.meter.start(steadySource(frameFor(1.0, 0, {A::Volt})));
    const ReadingsModel& rows = readingsOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowCount() >= 2, 10000);
    // Created just before Ctrl+R, so the single signal expected can only come from that key.
    QSignalSpy reset(&rig.session(), &MeterSession::recordingReset);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 10000);
    // Stop is reached too while recording.
    QVERIFY(tabRound(window).contains(panel->stopButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.session().isRunning(), 10000);
    QVERIFY(panel->startButton()->isEnabled());
    QVERIFY(rig.messages.messages.empty());
}

void TestMainWindow::exportGraphGivesABareNameTheExtension_data()
{
    // Both columns are relative to a temporary folder. A lone final dot is completed and not
    // doubled, and the dot in "run.1/graph" belongs to the folder: taken from the whole path, the
    // extension would wrongly be "1/graph".
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("bare name") << "graph"
                               << "graph.bmp";
    QTest::newRow("ends in a dot") << "graph."
                                   << "graph.bmp";
    QTest::newRow("already .bmp") << "graph.bmp"
                                  << "graph.bmp";
    QTest::newRow("an extension of its own") << "graph.png"
                                             << "graph.png";
    QTest::newRow("dot in the folder only") << "run.1/graph"
                                            << "run.1/graph.bmp";
}

void TestMainWindow::exportGraphGivesABareNameTheExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    AppRig rig;
    QTemporaryDir dir;
    // Needed by the row with the folder of its own; the export is not expected to create folders.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("run.1")));
    rig.window()->setFileChooser(
        [&](const QString&, ExportHost::Overwrite) { return dir.filePath(chosen); });
    rig.window()->actions().exportGraph->trigger();
    QTRY_VERIFY(QFileInfo::exists(dir.filePath(written))); // put in place only once whole
    QFile bitmap(dir.filePath(written));
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    // Holds for "graph.png" too: an extension given by the user decides the name alone, and the
    // contents remain a bitmap.
    QCOMPARE(bitmap.read(2), QByteArray("BM"));
    // Where the name was completed, nothing may be left under the bare one, neither a second copy
    // nor an empty file.
    if (chosen != written)
        QVERIFY(!QFileInfo::exists(dir.filePath(chosen)));
    QVERIFY(rig.messages.messages.empty());
}

// Every label and box of the recording window carries on the accessibility bus
// what a sighted user reads in it: a label's text is its name, a box's text its
// value (its name says which box it is).
void TestMainWindow::screenReaderReadsWhatTheWindowShows()
{
    AppRig rig;
    QVERIFY(rig.startStreaming(steadySource(frameFor(-1.234, 3, {A::Volt, A::DC}))));
    const ReadingsModel& rows = rig.readings();
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowCount() >= 2, 10000);
    // Makes sure the boxes are filled, or the comparison of values below could be satisfied by two
    // empty texts.
    QVERIFY(!rig.panel()->maxValueBox()->text().isEmpty());

    int labels = 0;
    for (QLabel* label : rig.window()->findChildren<QLabel*>()) {
        // A pane with nothing to say has no text to be read out, so it is neither compared nor
        // counted.
        if (label->text().isEmpty())
            continue;
        ++labels;
        QCOMPARE(spokenText(label).name, label->text());
    }
    // The lower bound keeps the loop above from passing merely because it found few labels or
    // none.
    QVERIFY(labels >= 7); // MAX, MIN, two Time labels, and the panes with a text
    const QList<QLineEdit*> boxes = rig.window()->findChildren<QLineEdit*>();
    QCOMPARE(boxes.size(), 4); // MAX and MIN, each a value and a time
    for (QLineEdit* box : boxes) {
        const SpokenText spoken = spokenText(box);
        QCOMPARE(spoken.value, box->text());
        QVERIFY2(!spoken.name.isEmpty(), qPrintable(box->text()));
    }
    for (QPushButton* button : rig.panel()->findChildren<QPushButton*>())
        QCOMPARE(spokenText(button).name, button->text());
}

void TestMainWindow::autoFindsTheMeterBeforeStart_data()
{
    QTest::addColumn<bool>("heard");
    QTest::newRow("a family heard: Start goes on with it") << true;
    QTest::newRow("nothing heard: said, and nothing starts") << false;
}

void TestMainWindow::autoFindsTheMeterBeforeStart()
{
    QFETCH(bool, heard);
    MeterSimulator meter(Protocol::Es519xx, 2400);
    std::error_code error;
    QVERIFY(meter.open(error));
    const QString path = QString::fromStdString(meter.portPath());

    // The listening stands in for the real one, on whatever thread it is run.
    auto listenedOnGuiThread = std::make_shared<std::atomic<bool>>(false);
    auto listened = std::make_shared<std::atomic<int>>(0);
    QThread* gui = QThread::currentThread();
    MessageRecorder messages;
    AppController app(&messages);
    app.setMeterProbe([=](const QStringList& paths, const ProbeCancel&) {
        ++*listened;
        *listenedOnGuiThread = QThread::currentThread() == gui;
        std::vector<ProbeResult> results;
        for (const QString& p : paths) {
            // Answers for each path asked about, as a probe of several ports would. The family's
            // usual line is taken over and only the baud rate is set, so the 7 data bits and odd
            // parity seen in the status bar later come from the family.
            ProbeResult r;
            r.path = p;
            r.outcome = heard ? ProbeResult::Outcome::MeterFound : ProbeResult::Outcome::Silent;
            r.protocol = Protocol::Es519xx;
            r.line = protocolFamily(Protocol::Es519xx).line;
            r.line.baud = 2400;
            results.push_back(r);
        }
        return results;
    });
    AppController::Options options;
    options.port = path;
    options.screenWidth = 1024;
    options.journal = false;
    options.meter = MeterChoice{true, DefaultProtocol, 0};
    QVERIFY(app.initInstance(options, [] { return std::vector<SerialPortEntry>(); }));
    StatusPanes* status = statusOf(app.mainWindow());
    // Until a meter has been heard there is no line to show, so the pane says "auto" where the
    // baud rate and framing will stand.
    QCOMPARE(status->paneText(StatusPanes::PortPane), path + ",auto");

    app.startRecording();
    QVERIFY(!app.session().isRunning()); // the GUI thread never waits on the port
    if (!heard) {
        // Only the beginning is compared, since the ports tried follow it.
        QTRY_VERIFY(status->paneText(StatusPanes::MessagePane).startsWith("no meter heard on"));
        QVERIFY(!app.session().isRunning());
        QVERIFY(!*listenedOnGuiThread);
        return;
    }
    QTRY_VERIFY(app.session().isRunning());
    QVERIFY(!*listenedOnGuiThread);
    // The start that follows the answer must use it and not listen a second time.
    QCOMPARE(*listened, 1);
    QCOMPARE(app.session().protocol(), Protocol::Es519xx);
    QCOMPARE(app.session().line().baud, 2400);
    QCOMPARE(status->paneText(StatusPanes::PortPane), path + ",2400,O,7,1");

    // Read as that family: a row with its value.
    std::vector<double> samples;
    // Connected before the simulator plays its first frame, so samples.front() really is the first
    // sample of the run.
    connect(&app.session(), &MeterSession::sampleRecorded, this,
            [&samples](const MeterReading& r) { samples.push_back(r.value); });
    PlayScript script;
    const SimulatedShow show{.value = 1.234, .decimals = 3, .mode = Mode::DcVolt};
    // Eight equal frames, so it does not matter which of them the sampling clock picks: the value
    // is 1.234 in each case.
    for (int i = 0; i < 8; ++i)
        script.frame(encodeFamilyFrame(Protocol::Es519xx, show));
    meter.start(script.source());
    QTRY_VERIFY_WITH_TIMEOUT(!samples.empty(), 10000);
    QCOMPARE(samples.front(), 1.234);
    app.session().stop();
    meter.stop();
}

// Auto is listening when PORT SET opens. Its answer must not start a session
// from inside the dialog (whose OK would then rewrite a running session's
// settings), nor start the port the dialog left for another: Start listens
// again, on the port chosen.
void TestMainWindow::autoNeverStartsWhatPortSetIsChanging()
{
    MeterSimulator first;
    MeterSimulator second;
    std::error_code error;
    QVERIFY(first.open(error) && second.open(error));
    const QString firstPath = QString::fromStdString(first.portPath());
    const QString secondPath = QString::fromStdString(second.portPath());

    // Hears a meter on any port, once let go; a cancel ends it hearing nothing.
    auto letGo = std::make_shared<std::atomic<bool>>(false);
    auto listenedOn = std::make_shared<QStringList>();
    auto listenedMutex = std::make_shared<std::mutex>();
    MessageRecorder messages;
    AppController app(&messages);
    app.setMeterProbe([=](const QStringList& paths, const ProbeCancel& cancel) {
        {
            // The list is written on the probe's thread and read on the GUI thread. The inner
            // block releases the lock before the wait below; held any longer, it would block
            // listened() until the probe had finished.
            std::lock_guard lock(*listenedMutex);
            *listenedOn << paths;
        }
        // Leaves the loop when let go or when cancelled, looking at both about every 10 ms, so a
        // cancel is answered promptly.
        while (!*letGo && !cancel.waitFor(10ms)) {
        }
        std::vector<ProbeResult> results;
        for (const QString& p : paths) {
            ProbeResult r;
            r.path = p;
            // A cancel outweighs letGo: if both hold, the answer is still Silent, so a cancelled
            // probe never reports a meter.
            r.outcome = cancel.requested() ? ProbeResult::Outcome::Silent
                                           : ProbeResult::Outcome::MeterFound;
            r.protocol = Protocol::Fs9721;
            r.line = protocolFamily(Protocol::Fs9721).line;
            results.push_back(r);
        }
        return results;
    });
    AppController::Options options;
    options.port = firstPath;
    options.screenWidth = 1024;
    options.journal = false;
    options.meter = MeterChoice{true, DefaultProtocol, 0};
    QVERIFY(app.initInstance(options, [secondPath] {
        return std::vector<SerialPortEntry>{{secondPath, secondPath, {}, {}}};
    }));
    const auto listened = [=] {
        std::lock_guard lock(*listenedMutex);
        return *listenedOn;
    };
    app.startRecording();
    // Waits until the probe is really at work on the first port; opening the dialog sooner might
    // find nothing under way.
    QTRY_COMPARE(listened(), QStringList{firstPath});

    bool ranInsideTheDialog = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        *letGo = true; // the meter is heard now, with the dialog open
        // Keeps the event loop turning inside the dialog for half a second, time enough for an
        // answer to arrive and do its harm. The result is only noted here and judged after the
        // dialog has closed.
        QTest::qWait(500);
        ranInsideTheDialog = app.session().isRunning();
        auto* ports = dialog->findChild<QComboBox*>(QStringLiteral("portList"));
        ports->setCurrentIndex(ports->findText(secondPath));
        dialog->accept();
    });
    app.mainWindow()->actions().portSet->trigger();
    QVERIFY(!ranInsideTheDialog);
    QCOMPARE(app.settings().portName, secondPath);
    // Gives an answer still on its way a last chance to arrive after the dialog has closed.
    QTest::qWait(300);
    QVERIFY(!app.session().isRunning()); // nor afterwards, on the port left
    QVERIFY(messages.messages.empty());

    // Start listens on the port chosen, and starts it.
    app.startRecording();
    QTRY_VERIFY(app.session().isRunning());
    // Exactly two rounds of listening, in this order: the answer for the first port was not reused
    // for the second. letGo is still set, so this second probe answers without waiting.
    QCOMPARE(listened(), QStringList({firstPath, secondPath}));
    QCOMPARE(statusOf(app.mainWindow())->paneText(StatusPanes::PortPane),
             secondPath + ",2400,N,8,1");
    app.session().stop();
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// below; without it the class would lack its meta-object when linking.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
