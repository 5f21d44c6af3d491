#include "ui/window/main_window.h"

#include "core/app_rules.h"
#include "core/local_time.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/app_controller.h"
#include "ui/window/fixed_splitter.h"
#include "ui/window/status_panes.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimerEvent>

MainWindow::MainWindow(AppController& app, MessagePresenter& messages, int screenWidth) : app_(app)
{
    setFixedSize(mainWindowSize(screenWidth)); // no resize border, no maximise
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildMenu();
    buildPanes(messages, screenWidth);

    statusPanes_ = new StatusPanes(this);
    setStatusBar(statusPanes_);
    statusPanes_->setPaneText(StatusPanes::PromptPane, QStringLiteral("ready"));
    statusPanes_->setPaneText(StatusPanes::PortPane, portStatusText(QStringLiteral("COM0")));
    clockTimer_.start(1000, this);
}

MainWindow::~MainWindow()
{
    // The views go first: the front panel's teardown ends the worker threads
    // before the recording they use is released.
    delete takeCentralWidget();
}

FrontPanel* MainWindow::frontPanel() const
{
    return meterPane ? meterPane->panelPane : nullptr;
}

void MainWindow::buildMenu()
{
    struct Item {
        const char* menu;
        const char* text;
        int command;
        const char* prompt;
    };
    static const Item items[] = {
        {"FILE", "SAVE EXCEL FILE", SaveWorkbookCommand, "save the list as a workbook"},
        {"FILE", "SAVE TXT FILE", SaveTextCommand, "save the list as a text file"},
        {"FILE", "Export Graph", ExportGraphCommand, "save the graph as a bitmap"},
        {"FILE", nullptr, 0, nullptr},
        {"FILE", "EXIT(&X)", ExitCommand, "exit"},
        {"SET", "PORT SET", PortSetCommand, "port and sampling rate"},
        {"HELP", "HelpTopic", HelpCommand, "help"},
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
        action->setData(item.command);
        action->setStatusTip(QString::fromLatin1(item.prompt));
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { app_.onCommand(command); });
    }

    // Next and previous pane.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { focusNextChild(); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { focusPreviousChild(); });
}

void MainWindow::buildPanes(MessagePresenter& messages, int screenWidth)
{
    auto* splitter = new FixedSplitter(
        Qt::Vertical, [](int height) { return height / 2 + 15; }, this);
    recordsPane = new RecordsPane;
    meterPane =
        new MeterPane(FrontPanelContext{recording_, app_, messages, pictures_, screenWidth});
    splitter->setPanes(recordsPane, meterPane);
    setCentralWidget(splitter);
    meterPane->panelPane->setNeighbours(recordsPane->listPane, meterPane->dialPane,
                                        recordsPane->graphPane);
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
    if (FrontPanel* panel = frontPanel())
        panel->teardown();
    QMainWindow::closeEvent(event);
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == clockTimer_.timerId())
        statusPanes_->setPaneText(StatusPanes::ClockPane, formatClock(LocalTime::now()));
    QMainWindow::timerEvent(event);
}
