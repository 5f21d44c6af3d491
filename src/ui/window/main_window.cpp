#include "ui/window/main_window.h"

#include "core/record/local_time.h"
#include "core/shell/app_rules.h"
#include "ui/common/fixed_splitter.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/face/meter_pane.h"
#include "ui/records/readings_list.h"
#include "ui/records/records_pane.h"
#include "ui/records/trend_graph.h"
#include "ui/window/focus_ring.h"
#include "ui/window/message_presenter.h"
#include "ui/window/records_exporter.h"
#include "ui/window/start_failure_message.h"
#include "ui/window/status_panes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimerEvent>

#include <algorithm>

namespace {

const QString NoDataText = QStringLiteral("no data from the meter");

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

MainWindow::MainWindow(MessagePresenter& messages, int screenWidth) : messages_(messages)
{
    setFixedSize(mainWindowSize(screenWidth)); // no resize border, no maximise
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildMenu();
    buildPanes(screenWidth);

    statusPanes_ = new StatusPanes(this);
    setStatusBar(statusPanes_);
    statusPanes_->setPaneText(StatusPanes::PromptPane, QStringLiteral("ready"));
    showPort(QStringLiteral("COM0"));
    buildKeys();
    connectViews();
    connectExports();
    // The panel shows what changed; a frame that repeats the display would only
    // wake the window to draw nothing.
    session_.setRepeatedFramesSkipped(true);
    clockTimer_.start(1000, this);

    // The sizes a small screen's scroll area keeps the views at.
    normalSize_ = size();
    layout()->activate();
    normalContentSize_ = centralWidget()->size();
}

MainWindow::~MainWindow()
{
    // The worker threads end first, then the views go while the session and the
    // pictures they refer to still exist.
    session_.stop();
    exporter_.reset();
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

    // On a small screen the scroll area follows the keyboard.
    // The focus a window gets when it is activated (none before) leaves the
    // views where the user scrolled them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!scrollArea_ || !old || !now || !scrollArea_->widget()->isAncestorOf(now))
            return;
        // The whole control, not only a box's text cursor (what ensureWidgetVisible shows).
        const QRect shown(now->mapTo(scrollArea_->widget(), QPoint(0, 0)), now->size());
        scrollArea_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 1,
                                   shown.height() / 2 + 1);
    });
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

void MainWindow::buildPanes(int screenWidth)
{
    auto* splitter = new FixedSplitter(
        Qt::Vertical, [](int height) { return height / 2 + 15; }, this);
    recordsPane_ = new RecordsPane(session_.store(), readings_);
    meterPane_ = new MeterPane(pictures_, screenWidth);
    splitter->setPanes(recordsPane_, meterPane_);
    setCentralWidget(splitter);

    recordsPane_->graph()->setAccessibleName(QStringLiteral("trend graph"));
    recordsPane_->list()->setAccessibleName(QStringLiteral("readings list"));
    meterPane_->dialView()->setAccessibleName(QStringLiteral("dial"));
}

void MainWindow::connectViews()
{
    FrontPanel* panel = frontPanel();
    DialView* dial = meterPane_->dialView();
    ReadingsList* list = recordsPane_->list();
    TrendGraph* graph = recordsPane_->graph();

    connect(panel, &FrontPanel::startClicked, this, &MainWindow::startRequested);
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
    connect(&session_, &MeterSession::journalContinued, this,
            [say](const QString& path, const QString& why) {
                say(QStringLiteral("recording to %1 (a new file: %2)").arg(path, why));
            });
    connect(&session_, &MeterSession::journalFailed, this, [say](const QString& reason) {
        say(QStringLiteral("journal not written (recording goes on in memory): ") + reason);
    });
    connect(&session_, &MeterSession::startFailed, panel,
            [this, panel](const StartFailure& failure) {
                const StartFailureMessage message = startFailureMessage(failure);
                messages_.showMessage(panel, message.text, message.caption, MessageKind::Error);
            });

    // Each recorded sample reaches the list, then the dial, then the graph.
    connect(&session_, &MeterSession::sampleRecorded, list,
            [list](const MeterReading& reading, quint64, const LocalTime& takenAt) {
                list->addReading(reading, timeOfDayMs(takenAt));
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

void MainWindow::connectExports()
{
    exporter_ = std::make_unique<RecordsExporter>(this, *statusPanes_, session_, messages_,
                                                  readings_, *recordsPane_->graph());
    RecordsExporter* exporter = exporter_.get();
    connect(actions_.saveText, &QAction::triggered, this, [exporter] { exporter->saveText(); });
    connect(actions_.saveWorkbook, &QAction::triggered, this,
            [exporter] { exporter->saveWorkbook(); });
    connect(actions_.exportGraph, &QAction::triggered, this,
            [exporter] { exporter->exportGraphBitmap(); });
}

void MainWindow::setFileChooser(WindowExportHost::FileChooser chooser)
{
    exporter_->setFileChooser(std::move(chooser));
}

void MainWindow::showPort(const QString& portName)
{
    statusPanes_->setPaneText(StatusPanes::PortPane, portStatusText(portName));
}

void MainWindow::showMessage(const QString& text)
{
    statusPanes_->setPaneText(StatusPanes::MessagePane, text);
}

void MainWindow::setJournalDirectory(const QString& directory)
{
    session_.setJournalDirectory(directory);
}

void MainWindow::setAvailableArea(const QRect& area)
{
    availableArea_ = area;
    if (isVisible())
        fitAvailableArea();
}

QRect MainWindow::availableArea() const
{
    if (!availableArea_.isNull())
        return availableArea_;
    const QScreen* shownOn = screen();
    return shownOn ? shownOn->availableGeometry() : QRect();
}

void MainWindow::fitAvailableArea()
{
    // Checked before the window maps (its size alone) and again once the desktop
    // has framed it: a title bar can push a window that fitted off the screen.
    if (!isVisible())
        return;
    const QRect area = availableArea();
    const QSize frame = frameGeometry().size();
    if (area.isEmpty() || (frame.width() <= area.width() && frame.height() <= area.height()))
        return;
    if (!scrollArea_) {
        // The views keep their size and scroll; the menu and the status bar stay in view.
        QWidget* views = takeCentralWidget();
        views->setMinimumSize(normalContentSize_);
        scrollArea_ = new QScrollArea;
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setFocusPolicy(Qt::NoFocus); // not a stop of its own for Tab
        scrollArea_->setWidgetResizable(true);
        scrollArea_->setWidget(views);
        setCentralWidget(scrollArea_);
        setMinimumSize(QSize(0, 0));
    }
    // Room for the scroll bars where the area has it: a window short of height
    // alone then scrolls only up and down.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    const QSize largest = normalSize_ + QSize(bar, bar);
    setMaximumSize(largest);
    const QSize decorations = frame - size();
    const QSize fitted = largest.boundedTo(area.size() - decorations);
    resize(fitted);
    const QSize framed = fitted + decorations;
    const auto inside = [](int at, int start, int extent, int length) {
        return std::clamp(at, start, std::max(start, start + extent - length));
    };
    move(inside(pos().x(), area.left(), area.width(), framed.width()),
         inside(pos().y(), area.top(), area.height(), framed.height()));
}

void MainWindow::startRecording(const PortSettings& settings)
{
    session_.start(settings.portName, settings.samplingRate);
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize: {
        const bool handled = QMainWindow::event(event);
        fitAvailableArea();
        return handled;
    }
    default:
        break;
    }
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
