/*
 * Builds the fixed-size main window and routes its events: menu picks go by number to the
 * application object, while menu prompts and a one-second clock tick go to the status panes. The
 * constructor makes the menu, then the views, then the status bar, and starts the clock last. The
 * front panel sits inside the meter pane and is handed its neighbouring views once both halves of
 * the splitter exist. Closing the window tears the front panel down before Qt handles the close.
 */
#include "main_frame.h"

#include "app_rules.h"
#include "face/dial_view.h"
#include "face/front_panel.h"
#include "face/meter_pane.h"
#include "link/local_time.h"
#include "orvex_app.h"
#include "records/readings_list.h"
#include "records/trend_graph.h"
#include "records_view.h"
#include "split_override.h"
#include "status_panes.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimerEvent>

CMainFrame::CMainFrame(CMyOrvexApp& app, MessagePresenter& messages, int screenWidth) : app_(app)
{
    setFixedSize(mainWindowSize(screenWidth)); // no resize border, no maximise
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildMenu();
    buildPanes(messages, screenWidth);

    statusPanes_ = new StatusPanes(this);
    setStatusBar(statusPanes_);
    statusPanes_->setPaneText(StatusPanes::PromptPane, QStringLiteral("ready"));
    statusPanes_->setPaneText(StatusPanes::PortPane, portStatusText(QStringLiteral("COM0")));
    // Started last because timerEvent uses statusPanes_ without a null check. The first tick comes
    // a second later.
    clockTimer_.start(1000, this);
}

CMainFrame::~CMainFrame()
{
    // The views go first: the front panel's teardown ends the worker threads
    // before the recording they use is released.
    delete takeCentralWidget();
}

Clist* CMainFrame::frontPanel() const
{
    // Null until buildPanes has made the meter pane, so callers check the result.
    return meterPane ? meterPane->panelPane : nullptr;
}

void CMainFrame::buildMenu()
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
        // A new menu opens whenever the title differs from the row before, so rows of one menu
        // must stay adjacent: a second FILE block after HELP would add another FILE menu. The
        // title starts empty, so the first row always sets the menu pointer before it is used.
        if (menuTitle != QLatin1String(item.menu)) {
            menuTitle = QLatin1String(item.menu);
            menu = menuBar()->addMenu(menuTitle);
        }
        // A row without text is a separator. It must leave here, before its null strings and
        // command 0 reach an action.
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.command);
        action->setStatusTip(QString::fromLatin1(item.prompt));
        // Copied so that the lambda, which runs long after this loop, doesn't refer to the loop's
        // variable.
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { app_.onCommand(command); });
    }

    // Next and previous pane.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { focusNextChild(); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { focusPreviousChild(); });
}

void CMainFrame::buildPanes(MessagePresenter& messages, int screenWidth)
{
    auto* splitter = new CSplitOverride(
        Qt::Vertical, [](int height) { return height / 2 + 15; }, this);
    recordsPane = new CMyOrvexView;
    meterPane = new Cinfo(FrontPanelContext{recording_, app_, messages, pictures_, screenWidth});
    splitter->setPanes(recordsPane, meterPane);
    setCentralWidget(splitter);
    meterPane->panelPane->setNeighbours(recordsPane->listPane, meterPane->dialPane,
                                        recordsPane->graphPane);
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // Menu prompts go to pane 0 only; the other panes keep their texts.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // A tip can arrive while the constructor is still running, before the status bar exists.
        if (statusPanes_)
            statusPanes_->setPaneText(StatusPanes::PromptPane,
                                      tip.isEmpty() ? QStringLiteral("ready") : tip);
        // Handled here, so QMainWindow doesn't show the tip as a temporary message over the panes.
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (Clist* panel = frontPanel())
        panel->teardown();
    QMainWindow::closeEvent(event);
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == clockTimer_.timerId())
        statusPanes_->setPaneText(StatusPanes::ClockPane, formatClock(LocalTime::now()));
    QMainWindow::timerEvent(event);
}
