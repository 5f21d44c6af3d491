#include "ui/window/main_window.h"

#include "core/record/local_time.h"
#include "core/shell/app_rules.h"
#include "link/meter_session.h"
#include "ui/common/fixed_splitter.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/export_commands.h"
#include "ui/window/focus_ring.h"
#include "ui/window/message_presenter.h"
#include "ui/window/screen_fitter.h"
#include "ui/window/start_failure_message.h"
#include "ui/window/status_panes.h"
#include "ui/window/status_presenter.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusTipEvent>

namespace {

// The first control of `pane` that Tab would reach, else the pane itself.
QWidget* focusTargetIn(QWidget* pane)
{
    if (pane->focusPolicy() & Qt::TabFocus)
        return pane;
    for (QWidget* w = pane->nextInFocusChain(); w && w != pane; w = w->nextInFocusChain()) {
        if (pane->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(pane) &&
            (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return pane;
}

} // namespace

MainWindow::MainWindow(MeterSession& session, MessagePresenter& messages, int screenWidth)
    : messages_(messages)
{
    setFixedSize(mainWindowSize(screenWidth)); // no resize border, no maximise
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildMenu();
    buildPanes(session, screenWidth);

    statusPanes_ = new StatusPanes(this);
    setStatusBar(statusPanes_);
    status_ = new StatusPresenter(*statusPanes_, this);
    status_->showPort(QStringLiteral("COM0"));
    status_->followSession(session);
    buildKeys();
    connectViews(session);
    connectExports(session);
    // The panel shows what changed; a frame that repeats the display would only
    // wake the window to draw nothing.
    session.setRepeatedFramesSkipped(true);

    fitter_ = new ScreenFitter(*this);
}

MainWindow::~MainWindow()
{
    // The views go while the pictures and the session (its owner stopped its
    // threads) they refer to still exist.
    exports_.reset();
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
    // Each menu and item has a mnemonic: Alt+F, then E, T, G, O, L or X.
    static const Item items[] = {
        {"&FILE", "SAVE &EXCEL FILE", "save the list as a workbook", &Actions::saveWorkbook},
        {"&FILE", "SAVE &TXT FILE", "save the list as a text file", &Actions::saveText},
        {"&FILE", "Export &Graph", "save the graph as a bitmap", &Actions::exportGraph},
        {"&FILE", nullptr, nullptr, nullptr},
        {"&FILE", "&Open Recording…", "look back at a recording file", &Actions::openRecording},
        {"&FILE", "&Live Analysis", "look back at this recording as it goes",
         &Actions::liveAnalysis},
        {"&FILE", nullptr, nullptr, nullptr},
        {"&FILE", "EXIT(&X)", "exit", &Actions::exit},
        {"&SET", "&PORT SET", "port and sampling rate", &Actions::portSet},
        {"&HELP", "&HelpTopic", "help", &Actions::help},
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
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setStatusTip(QString::fromLatin1(item.prompt));
        actions_.*item.slot = action;
    }
    actions_.help->setShortcut(QKeySequence(Qt::Key_F1));
    actions_.openRecording->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actions_.liveAnalysis->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
}

void MainWindow::buildKeys()
{
    // The recording's keys, from anywhere in the window: F5 and Shift+F5 start
    // and stop as run and stop do in most tools, Ctrl+R resets. None is a
    // mnemonic or a key a list or box uses.
    struct Key {
        QPushButton* button;
        QKeySequence keys;
    };
    FrontPanel* panel = frontPanel();
    const Key keys[] = {
        {panel->startButton(), QKeySequence(Qt::Key_F5)},
        {panel->stopButton(), QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {panel->resetButton(), QKeySequence(Qt::CTRL | Qt::Key_R)},
    };
    for (const Key& key : keys) {
        key.button->setShortcut(key.keys);
        key.button->setToolTip(key.button->text() + QStringLiteral(" (") +
                               key.keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }

    focusRing_ = new FocusRing(this);

    // F6 and Shift+F6: next and previous pane, never a control inside one.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(next, &QShortcut::activated, this, [this] { focusPane(+1); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, this, [this] { focusPane(-1); });
}

std::array<QWidget*, 4> MainWindow::panes() const
{
    return {recordsPane_->graph(), recordsPane_->list(), meterPane_->dialView(), frontPanel()};
}

void MainWindow::focusPane(int step)
{
    const std::array<QWidget*, 4> all = panes();
    const int count = int(all.size());
    const QWidget* focused = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (focused &&
            (all[std::size_t(i)] == focused || all[std::size_t(i)]->isAncestorOf(focused)))
            current = i;
    }
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    // A shortcut's focus change counts as the keyboard's: the styles draw the focus
    // indicator for it.
    focusTargetIn(all[std::size_t(next)])->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::buildPanes(const MeterSession& session, int screenWidth)
{
    auto* splitter = new FixedSplitter(
        Qt::Vertical, [](int height) { return height / 2 + 15; }, this);
    recordsPane_ = new RecordsPane(session.store(), readings_);
    meterPane_ = new MeterPane(pictures_, screenWidth);
    splitter->setPanes(recordsPane_, meterPane_);
    setCentralWidget(splitter);

    recordsPane_->graph()->setAccessibleName(QStringLiteral("trend graph"));
    recordsPane_->list()->setAccessibleName(QStringLiteral("readings list"));
    meterPane_->dialView()->setAccessibleName(QStringLiteral("dial"));
}

void MainWindow::connectViews(MeterSession& session)
{
    FrontPanel* panel = frontPanel();
    DialView* dial = meterPane_->dialView();
    ReadingsList* list = recordsPane_->list();
    TrendGraph* graph = recordsPane_->graph();

    connect(panel, &FrontPanel::startClicked, this, &MainWindow::startRequested);
    connect(panel, &FrontPanel::stopClicked, &session, &MeterSession::stop);
    connect(panel, &FrontPanel::resetClicked, &session, &MeterSession::reset);
    connect(panel, &FrontPanel::exitClicked, this, &QWidget::close, Qt::QueuedConnection);

    connect(&session, &MeterSession::started, panel, &FrontPanel::showConnected);
    connect(&session, &MeterSession::stopped, panel, &FrontPanel::showDisconnected);
    connect(&session, &MeterSession::frameAccepted, panel, &FrontPanel::updateSegments);
    connect(&session, &MeterSession::meterFrameAccepted, panel, &FrontPanel::updateMeterFrame);
    connect(&session, &MeterSession::maxMinChanged, panel, &FrontPanel::showMaxMin);
    // A gone or silent meter blanks the panel (the status bar says why).
    connect(&session, &MeterSession::lineLost, panel, [panel] { panel->blankDisplay(); });
    connect(&session, &MeterSession::silenceChanged, panel, [panel](bool silent) {
        if (silent)
            panel->blankDisplay();
    });
    connect(&session, &MeterSession::startFailed, panel,
            [this, panel](const StartFailure& failure) {
                const StartFailureMessage message = startFailureMessage(failure);
                messages_.showMessage(panel, message.text, message.caption, MessageKind::Error);
            });

    // Each recorded sample reaches the list, then the dial, then the graph.
    connect(&session, &MeterSession::sampleRecorded, list,
            [list](const MeterReading& reading, quint64, const LocalTime& takenAt) {
                list->addReading(reading, timeOfDayMs(takenAt));
            });
    connect(&session, &MeterSession::sampleRecorded, dial, &DialView::showReading);
    connect(&session, &MeterSession::sampleRecorded, graph,
            [&session, graph](const MeterReading& r) {
                graph->updateGraph(r.mode, session.maxValue(), session.minValue());
            });

    connect(&session, &MeterSession::recordingReset, list, &ReadingsList::deleteAllRows);
    connect(&session, &MeterSession::recordingReset, dial, &DialView::resetDial);
    connect(&session, &MeterSession::recordingReset, graph,
            [graph] { graph->updateGraph(Mode::None, 0.0, 0.0); });
    connect(&session, &MeterSession::started, graph, [graph] { graph->setPortRunning(true); });
    connect(&session, &MeterSession::stopped, graph, [graph] { graph->setPortRunning(false); });
    connect(graph, &TrendGraph::pointerReadout, status_, &StatusPresenter::showMessage);
}

void MainWindow::connectExports(MeterSession& session)
{
    exports_ = std::make_unique<ExportCommands>(this, *statusPanes_, session, messages_, readings_,
                                                *recordsPane_->graph());
    ExportCommands* exports = exports_.get();
    connect(actions_.saveText, &QAction::triggered, this, [exports] { exports->saveText(); });
    connect(actions_.saveWorkbook, &QAction::triggered, this,
            [exports] { exports->saveWorkbook(); });
    connect(actions_.exportGraph, &QAction::triggered, this,
            [exports] { exports->exportGraphBitmap(); });
}

void MainWindow::setFileChooser(WindowExportHost::FileChooser chooser)
{
    exports_->setFileChooser(std::move(chooser));
}

void MainWindow::setAvailableArea(const QRect& area)
{
    fitter_->setAvailableArea(area);
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize: {
        const bool handled = QMainWindow::event(event);
        if (fitter_)
            fitter_->fit();
        return handled;
    }
    default:
        break;
    }
    if (event->type() == QEvent::StatusTip) {
        // Menu prompts go to pane 0 only; the other panes keep their texts.
        if (status_)
            status_->showPrompt(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}
