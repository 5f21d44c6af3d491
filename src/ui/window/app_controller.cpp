#include "ui/window/app_controller.h"

#include "core/ports/port_choice.h"
#include "core/ports/port_report.h"
#include "core/shell/app_rules.h"
#include "core/shell/user_manual.h"
#include "link/demo_meter.h"
#include "link/journal.h"
#include "link/journal_note.h"
#include "link/meter_simulator.h"
#include "net/publisher_setup.h"
#include "net/reading_publisher.h"
#include "ui/analysis/analysis_window.h"
#include "ui/settings/port_settings_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/message_presenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

AppController::AppController(MessagePresenter* messages)
    : ownMessages_(messages ? nullptr : std::make_unique<BoxMessagePresenter>()),
      messages_(messages ? messages : ownMessages_.get()),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

AppController::~AppController()
{
    // The window (and its threads) go before the demo meter they may be reading.
    mainWindow_.reset();
    publisher_.reset(); // says "offline" to the broker
    simulatedMeter_.reset();
}

bool AppController::initInstance(const Options& options, PortLister listPorts)
{
    listPorts_ = std::move(listPorts);
    programDir_ = options.programDir;
    int screenWidth = options.screenWidth;
    if (screenWidth <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        screenWidth = screen ? screen->geometry().width() : 1024;
    }
    mainWindow_ = std::make_unique<MainWindow>(*messages_, screenWidth);
    mainWindow_->setAvailableArea(options.availableArea);
    connectCommands();
    if (options.journal)
        mainWindow_->setJournalDirectory(Journal::defaultDirectory());
    mainWindow_->show();
    mainWindow_->setWindowTitle(QStringLiteral("TAVRIN"));

    settings_.portIndex = 0;
    settings_.samplingRate = 120;
    if (options.demo) {
        simulatedMeter_ = std::make_unique<MeterSimulator>();
        std::error_code error;
        if (!simulatedMeter_->open(error)) {
            messages_->showMessage(mainWindow_.get(),
                                   QStringLiteral("demo meter error\n") +
                                       QString::fromStdString(error.message()),
                                   QStringLiteral("error"), MessageKind::Error);
            return false;
        }
        simulatedMeter_->start(demoScenario());
        settings_.portName = QString::fromStdString(simulatedMeter_->portPath());
        extraPorts_.push_back(namedPortEntry(settings_.portName, QStringLiteral("demo meter")));
    } else if (!options.port.isEmpty()) {
        settings_.portName = options.port;
        extraPorts_.push_back(namedPortEntry(options.port));
    } else {
        // Never the kernel's console: Start would take its line from a serial login.
        QStringList names;
        for (const SerialPortEntry& entry : probeCandidates(listPorts_(), activeConsoleNames()))
            names << entry.name;
        settings_.portName = firstUsablePort(names);
    }
    mainWindow_->showPort(settings_.portName);
    if (options.publishing)
        startPublishing(*options.publishing);
    return true;
}

// Every recorded sample also goes to the broker; what the broker does is said in
// the fourth status pane, in the words of the line events.
void AppController::startPublishing(PublisherSettings settings)
{
    if (settings.meterId.isEmpty())
        settings.meterId = meterIdForPort(settings_.portName);
    publisher_ = std::make_unique<ReadingPublisher>(settings);
    ReadingPublisher* publisher = publisher_.get();
    MainWindow* window = mainWindow_.get();
    MeterSession& session = window->session();
    const auto say = [window](const QString& text) { window->showMessage(text); };
    connect(&session, &MeterSession::sampleRecorded, publisher, &ReadingPublisher::publishReading);
    connect(&session, &MeterSession::lineLost, publisher, [publisher](const QString& reason) {
        publisher->setLineState(QStringLiteral("meter disconnected: ") + reason);
    });
    connect(&session, &MeterSession::lineRestored, publisher,
            [publisher] { publisher->setLineState(QStringLiteral("meter reconnected")); });
    connect(&session, &MeterSession::silenceChanged, publisher, [publisher](bool silent) {
        publisher->setLineState(silent ? QStringLiteral("no data from the meter") : QString());
    });
    connect(publisher, &ReadingPublisher::connected, window,
            [say] { say(QStringLiteral("broker connected")); });
    connect(publisher, &ReadingPublisher::unreachable, window,
            [say](const QString& reason) { say(QStringLiteral("broker unreachable: ") + reason); });
    connect(publisher, &ReadingPublisher::refused, window,
            [say](const QString& reason) { say(QStringLiteral("broker refused: ") + reason); });
    connect(publisher, &ReadingPublisher::readingsDropped, window,
            [say](quint64 total) { say(QStringLiteral("%1 readings not published").arg(total)); });
    connect(publisher, &ReadingPublisher::publishRefused, window,
            [say](const QString& topic, const QString& reason) {
                say(QStringLiteral("broker refused readings on %1: %2").arg(topic, reason));
            });
    connect(publisher, &ReadingPublisher::note, window, say);
    // The journal that got the last rows gets the broker's loss too.
    connect(&session, &MeterSession::journalStarted, this,
            [this](const QString& path) { lastJournal_ = path; });
    connect(&session, &MeterSession::journalContinued, this,
            [this](const QString& path) { lastJournal_ = path; });
    // Stop: what the broker has not taken after the grace is said (it stays
    // queued, and goes when the broker is back).
    connect(&session, &MeterSession::stopped, this, [this] {
        QTimer::singleShot(PublishGrace, this, [this] {
            if (!publisher_ || mainWindow_->session().isRunning())
                return;
            if (const std::size_t left = publisher_->queued())
                sayUnpublished(QStringLiteral("%1 readings not published yet (kept until the "
                                              "broker is back)")
                                   .arg(left));
        });
    });
    connect(publisher, &ReadingPublisher::finished, this, &AppController::publisherFinished);
    window->installEventFilter(this);
    publisher->start();
}

// Exit: the window stays while the broker takes what it can (a few seconds at
// most), then says what it could not, and closes.
bool AppController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_.get() && event->type() == QEvent::Close && publisher_ &&
        !publisherDone_) {
        event->ignore();
        if (!closing_) {
            closing_ = true;
            mainWindow_->session().stop();
            mainWindow_->showMessage(
                QStringLiteral("delivering %1 readings to the broker").arg(publisher_->queued()));
            publisher_->beginStop(std::chrono::milliseconds(PublishGrace));
            // Should the thread not say it ended.
            QTimer::singleShot(PublishGrace + 2000, this, [this] { publisherFinished(0); });
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppController::publisherFinished(quint64 notPublished)
{
    if (publisherDone_ || !closing_)
        return;
    publisherDone_ = true;
    if (notPublished > 0)
        sayUnpublished(QStringLiteral("%1 readings not published").arg(notPublished));
    mainWindow_->close();
}

// In the status bar and, as an event line, in the journal of the last rows.
void AppController::sayUnpublished(const QString& text)
{
    mainWindow_->showMessage(text);
    if (!lastJournal_.isEmpty())
        appendJournalNote(lastJournal_, text);
}

void AppController::connectCommands()
{
    const MainWindow::Actions& actions = mainWindow_->actions();
    connect(actions.exit, &QAction::triggered, mainWindow_.get(), &QWidget::close);
    connect(actions.help, &QAction::triggered, this, &AppController::openHelp);
    connect(actions.portSet, &QAction::triggered, this, &AppController::openPortSettings);
    connect(actions.openRecording, &QAction::triggered, this, &AppController::chooseRecordings);
    connect(actions.liveAnalysis, &QAction::triggered, this, &AppController::openLiveAnalysis);
    connect(mainWindow_.get(), &MainWindow::startRequested, this, &AppController::startRecording);
}

void AppController::chooseRecordings()
{
    const QString journals = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/orvex/recordings");
    const QStringList paths =
        QFileDialog::getOpenFileNames(mainWindow_.get(), tr("Open Recording"), journals,
                                      tr("Recordings (*.tsv *.csv *.jsonl);;All files (*)"));
    for (const QString& path : paths)
        openRecording(path);
}

void AppController::openRecording(const QString& path)
{
    auto* window = new AnalysisWindow;
    window->openFile(path);
    window->show();
}

void AppController::openLiveAnalysis()
{
    auto* window = new AnalysisWindow;
    window->followSession(mainWindow_->session());
    // Closed with the main window: it follows that window's session.
    connect(mainWindow_.get(), &QObject::destroyed, window, &QWidget::close);
    window->show();
}

void AppController::startRecording()
{
    mainWindow_->startRecording(settings_);
}

void AppController::openPortSettings()
{
    MainWindow* window = mainWindow_.get();
    if (window->session().isRunning()) {
        messages_->showMessage(window, QStringLiteral("please stop com first"),
                               QStringLiteral("error"), MessageKind::Error);
        return;
    }
    PortSettingsDialog dialog(settings_, listPorts_, extraPorts_, window);
    dialog.setMeterProbe(meterProbe_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings_ = dialog.chosenSettings();
    window->showPort(settings_.portName);
}

void AppController::openHelp()
{
    const QString programDir =
        programDir_.isEmpty() ? QCoreApplication::applicationDirPath() : programDir_;
    const QStringList candidates =
        manualCandidates(programDir, QStringLiteral(ORVEX_MANUAL_FROM_PROGRAM));
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [](const QString& path) { return QFileInfo::exists(path); });
    if (found == candidates.end()) {
        messages_->showMessage(mainWindow_.get(), manualMissingText(candidates.front()),
                               ManualCaption, MessageKind::Error);
        return;
    }
    if (!openUrl_(QUrl::fromLocalFile(*found)))
        messages_->showMessage(mainWindow_.get(), manualNotOpenedText(*found), ManualCaption,
                               MessageKind::Error);
}
