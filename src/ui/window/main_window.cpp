#include "ui/window/main_window.h"

#include "core/app_rules.h"
#include "core/local_time.h"
#include "ui/common/fixed_splitter.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimerEvent>

namespace {

const QString NoDataText = QStringLiteral("no data from the meter");

} // namespace

MainWindow::MainWindow(const PortSettings& settings, MessagePresenter& messages, int screenWidth)
    : settings_(settings), messages_(messages)
{
    setFixedSize(mainWindowSize(screenWidth)); // no resize border, no maximise
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildMenu();
    buildPanes(screenWidth);

    statusPanes_ = new StatusPanes(this);
    setStatusBar(statusPanes_);
    statusPanes_->setPaneText(StatusPanes::PromptPane, QStringLiteral("ready"));
    statusPanes_->setPaneText(StatusPanes::PortPane, portStatusText(QStringLiteral("COM0")));
    connectViews();
    clockTimer_.start(1000, this);
}

MainWindow::~MainWindow()
{
    // The worker threads end first, then the views go while the session and the
    // pictures they refer to still exist.
    session_.stop();
    delete takeCentralWidget();
}

FrontPanel* MainWindow::frontPanel() const
{
    return meterPane_ ? meterPane_->frontPanel() : nullptr;
}

void MainWindow::buildMenu()
{
    struct Item {
        const char* menu;
        const char* text;
        const char* prompt;
        QAction* Actions::*slot;
    };
    static const Item items[] = {
        {"FILE", "SAVE EXCEL FILE", "save the list as a workbook", &Actions::saveWorkbook},
        {"FILE", "SAVE TXT FILE", "save the list as a text file", &Actions::saveText},
        {"FILE", "Export Graph", "save the graph as a bitmap", &Actions::exportGraph},
        {"FILE", nullptr, nullptr, nullptr},
        {"FILE", "EXIT(&X)", "exit", &Actions::exit},
        {"SET", "PORT SET", "port and sampling rate", &Actions::portSet},
        {"HELP", "HelpTopic", "help", &Actions::help},
    };
    QMenu* menu = nullptr;
    QString menuTitle;
    for (const Item& item : items) {
        if (menuTitle != QLatin1String(item.menu)) {
            menuTitle = QLatin1String(item.menu);
            menu = menuBar()->addMenu(menuTitle);
        }
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setStatusTip(QString::fromLatin1(item.prompt));
        actions_.*item.slot = action;
    }

    // Next and previous pane.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { focusNextChild(); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { focusPreviousChild(); });
}

void MainWindow::buildPanes(int screenWidth)
{
    auto* splitter = new FixedSplitter(
        Qt::Vertical, [](int height) { return height / 2 + 15; }, this);
    recordsPane_ = new RecordsPane(session_.store());
    meterPane_ = new MeterPane(pictures_, screenWidth);
    splitter->setPanes(recordsPane_, meterPane_);
    setCentralWidget(splitter);
}

void MainWindow::connectViews()
{
    FrontPanel* panel = frontPanel();
    DialView* dial = meterPane_->dialView();
    ReadingsList* list = recordsPane_->list();
    TrendGraph* graph = recordsPane_->graph();

    connect(panel, &FrontPanel::startClicked, this, &MainWindow::startRecording);
    connect(panel, &FrontPanel::stopClicked, &session_, &MeterSession::stop);
    connect(panel, &FrontPanel::resetClicked, &session_, &MeterSession::reset);
    connect(panel, &FrontPanel::exitClicked, this, &QWidget::close, Qt::QueuedConnection);

    connect(&session_, &MeterSession::started, panel, &FrontPanel::showConnected);
    connect(&session_, &MeterSession::stopped, panel, &FrontPanel::showDisconnected);
    connect(&session_, &MeterSession::frameAccepted, panel, &FrontPanel::updateSegments);
    connect(&session_, &MeterSession::maxMinChanged, panel, &FrontPanel::showMaxMin);
    // What the line is doing, in status pane 3; a gone or silent meter blanks the panel.
    auto say = [this](const QString& text) {
        statusPanes_->setPaneText(StatusPanes::MessagePane, text);
    };
    connect(&session_, &MeterSession::lineLost, this, [say, panel](const QString& reason) {
        say(QStringLiteral("meter disconnected: ") + reason);
        panel->blankDisplay();
    });
    connect(&session_, &MeterSession::lineRestored, this,
            [say] { say(QStringLiteral("meter reconnected")); });
    connect(&session_, &MeterSession::silenceChanged, this, [this, say, panel](bool silent) {
        if (silent) {
            say(NoDataText);
            panel->blankDisplay();
        } else if (statusPanes_->paneText(StatusPanes::MessagePane) == NoDataText) {
            say(QString());
        }
    });
    connect(&session_, &MeterSession::journalStarted, this,
            [say](const QString& path) { say(QStringLiteral("recording to ") + path); });
    connect(&session_, &MeterSession::journalFailed, this, [say](const QString& reason) {
        say(QStringLiteral("journal not written (recording goes on in memory): ") + reason);
    });
    connect(&session_, &MeterSession::error, panel,
            [this, panel](const QString& text, const QString& caption) {
                messages_.showMessage(panel, text, caption);
            });

    // Each recorded sample reaches the list, then the dial, then the graph.
    connect(&session_, &MeterSession::sampleRecorded, list,
            [list](const MeterReading& reading, quint64, const LocalTime& shownAt) {
                list->addReading(reading, timeOfDayMs(shownAt));
            });
    connect(&session_, &MeterSession::sampleRecorded, dial, &DialView::showReading);
    connect(&session_, &MeterSession::sampleRecorded, graph, [this, graph](const MeterReading& r) {
        graph->updateGraph(r.mode, session_.maxValue(), session_.minValue());
    });

    connect(&session_, &MeterSession::recordingReset, list, &ReadingsList::deleteAllRows);
    connect(&session_, &MeterSession::recordingReset, dial, &DialView::resetDial);
    connect(&session_, &MeterSession::recordingReset, graph,
            [graph] { graph->updateGraph(Mode::None, 0.0, 0.0); });
    connect(&session_, &MeterSession::started, graph, [graph] { graph->setPortRunning(true); });
    connect(&session_, &MeterSession::stopped, graph, [graph] { graph->setPortRunning(false); });
    connect(graph, &TrendGraph::pointerReadout, this, [this](const QString& text) {
        statusPanes_->setPaneText(StatusPanes::MessagePane, text);
    });
}

void MainWindow::setJournalDirectory(const QString& directory)
{
    session_.setJournalDirectory(directory);
}

void MainWindow::startRecording()
{
    session_.start(settings_.portName, settings_.samplingRate);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // Menu prompts go to pane 0 only; the other panes keep their texts.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (statusPanes_)
            statusPanes_->setPaneText(StatusPanes::PromptPane,
                                      tip.isEmpty() ? QStringLiteral("ready") : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    session_.stop();
    QMainWindow::closeEvent(event);
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == clockTimer_.timerId())
        statusPanes_->setPaneText(StatusPanes::ClockPane, formatClock(LocalTime::now()));
    QMainWindow::timerEvent(event);
}
