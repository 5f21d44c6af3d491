#include "ui/window/app_controller.h"

#include "core/ports/port_choice.h"
#include "core/ports/port_report.h"
#include "core/record/line_status.h"
#include "core/shell/app_rules.h"
#include "core/shell/user_manual.h"
#include "link/background_probe.h"
#include "link/demo_meter.h"
#include "link/journal.h"
#include "link/meter_simulator.h"
#include "link/plug_listener.h"
#include "net/publisher_setup.h"
#include "net/reading_publisher.h"
#include "ui/analysis/analysis_window.h"
#include "ui/settings/port_settings_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_presenter.h"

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
    // The session's threads end before the demo meter they may be reading goes,
    // and the window before the session it follows.
    meterFinder_.reset(); // its answer would reach the window
    plugs_.reset();
    session_.stop();
    mainWindow_.reset();
    publisher_.reset(); // says "offline" to the broker
    retiringPublisher_.reset();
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
    mainWindow_ = std::make_unique<MainWindow>(session_, *messages_, screenWidth);
    mainWindow_->setAvailableArea(options.availableArea);
    mainWindow_->installEventFilter(this); // its Close stops the session
    connectCommands();
    if (options.journal)
        session_.setJournalDirectory(Journal::defaultDirectory());
    mainWindow_->show();
    mainWindow_->setWindowTitle(QStringLiteral("TAVRIN"));

    settings_.portIndex = 0;
    settings_.samplingRate = 120;
    settings_.meter = options.meter;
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
    showPortPane();
    if (options.publishing)
        startPublishing(*options.publishing);
    if (!options.deviceDirectory.isEmpty()) {
        auto plugs = std::make_unique<PlugListener>(meterProbe_);
        std::error_code error;
        // Without it (no inotify), ports are chosen with PORT SET as ever.
        if (plugs->watch(options.deviceDirectory, error)) {
            plugs_ = std::move(plugs);
            connect(plugs_.get(), &PlugListener::meterHeard, this, &AppController::offerMeter);
            connect(plugs_.get(), &PlugListener::portRemoved, this, &AppController::withdrawOffer);
            connect(&session_, &MeterSession::started, this, &AppController::updatePlugListening);
            connect(&session_, &MeterSession::stopped, this, &AppController::updatePlugListening);
            updatePlugListening();
        }
    }
    return true;
}

void AppController::updatePlugListening()
{
    if (plugs_)
        plugs_->setActive(!session_.isRunning() && !portDialogOpen_ &&
                          !(meterFinder_ && meterFinder_->isListening()));
}

void AppController::offerMeter(const ProbeResult& heard)
{
    if (session_.isRunning() || portDialogOpen_)
        return;
    offer_ = heard;
    mainWindow_->status().showMeterFound(QFileInfo(heard.path).fileName(), heard.protocol,
                                         heard.line);
}

void AppController::withdrawOffer(const QString& path)
{
    if (!offer_ || offer_->path != path)
        return;
    offer_.reset();
    mainWindow_->status().withdrawMeterFound();
}

void AppController::takeOffer()
{
    const QString path = offer_->path;
    // A port under /dev goes by its name, as PORT SET lists it.
    const QString dev = QStringLiteral("/dev/");
    settings_.portName = path.startsWith(dev) && !path.mid(dev.size()).contains(QLatin1Char('/'))
                             ? path.mid(dev.size())
                             : path;
    settings_.meter = MeterChoice{false, offer_->protocol, offer_->line.baud};
    offer_.reset();
    showPortPane();
    publishForChosenPort();
}

// Every recorded sample also goes to the broker; what the broker does is said in
// the fourth status pane, in the words of the line events.
void AppController::startPublishing(const PublisherSettings& settings)
{
    publishing_ = settings;
    // The journal that got the last rows gets the broker's loss too.
    connect(&session_, &MeterSession::journalStarted, this,
            [this](const QString& path) { lastJournal_ = path; });
    connect(&session_, &MeterSession::journalContinued, this,
            [this](const QString& path) { lastJournal_ = path; });
    // Stop: what the broker has not taken after the grace is said (it stays
    // queued, and goes when the broker is back).
    connect(&session_, &MeterSession::stopped, this, [this] {
        QTimer::singleShot(PublishGrace, this, [this] {
            if (!publisher_ || session_.isRunning())
                return;
            if (const std::size_t left = publisher_->queued())
                sayUnpublished(QStringLiteral("%1 readings not published yet (kept until the "
                                              "broker is back)")
                                   .arg(left));
        });
    });
    makePublisher(settings.meterId.isEmpty() ? meterIdForPort(settings_.portName)
                                             : settings.meterId);
}

void AppController::makePublisher(const QString& meterId)
{
    PublisherSettings settings = *publishing_;
    settings.meterId = meterId;
    publisher_ = std::make_unique<ReadingPublisher>(settings);
    ReadingPublisher* publisher = publisher_.get();
    connect(&session_, &MeterSession::sampleRecorded, publisher, &ReadingPublisher::publishReading);
    connect(&session_, &MeterSession::lineLost, publisher, [publisher](const QString& reason) {
        publisher->setLineState(lineStatusText(LineStatus::Lost, reason));
    });
    connect(&session_, &MeterSession::lineRestored, publisher,
            [publisher] { publisher->setLineState(lineStatusText(LineStatus::Restored)); });
    connect(&session_, &MeterSession::silenceChanged, publisher, [publisher](bool silent) {
        publisher->setLineState(lineStatusText(silent ? LineStatus::Silent : LineStatus::Speaking));
    });
    mainWindow_->status().followPublisher(*publisher);
    connect(publisher, &ReadingPublisher::finished, this, &AppController::publisherFinished);
    publisher->start();
}

void AppController::publishForChosenPort()
{
    if (!publisher_ || !publishing_->meterId.isEmpty())
        return;
    const QString meterId = meterIdForPort(settings_.portName);
    if (meterId == publisher_->settings().meterId)
        return;
    // The old one follows nothing any more; it delivers what it holds within the
    // grace, under the id its readings were recorded for, says "offline" and ends.
    retiringPublisher_ = std::move(publisher_);
    ReadingPublisher* retiring = retiringPublisher_.get();
    disconnect(&session_, nullptr, retiring, nullptr);
    retiring->disconnect();
    const QString oldId = retiring->settings().meterId;
    connect(retiring, &ReadingPublisher::finished, this, [this, retiring, oldId](quint64 lost) {
        if (lost > 0)
            sayUnpublished(
                QStringLiteral("%1 readings of meter %2 not published").arg(lost).arg(oldId));
        // Not from inside its own signal.
        QTimer::singleShot(0, this, [this, retiring] {
            if (retiringPublisher_.get() == retiring)
                retiringPublisher_.reset();
        });
    });
    retiring->beginStop(std::chrono::milliseconds(PublishGrace));
    makePublisher(meterId);
}

// Exit stops the session. With a broker, the window stays while the broker takes
// what it can (a few seconds at most), then says what it could not, and closes.
bool AppController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mainWindow_.get() || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    session_.stop();
    if (publisher_ && !publisherDone_) {
        event->ignore();
        if (!closing_) {
            closing_ = true;
            mainWindow_->status().showMessage(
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
    mainWindow_->status().showMessage(text);
    if (!lastJournal_.isEmpty())
        session_.noteInJournal(lastJournal_, text);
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
    window->followSession(session_);
    // Closed with the main window: the program ends with it.
    connect(mainWindow_.get(), &QObject::destroyed, window, &QWidget::close);
    window->show();
}

void AppController::startRecording()
{
    if (offer_ && !session_.isRunning() && !portDialogOpen_)
        takeOffer();
    if (settings_.meter.automatic) {
        findMeterThenStart();
        return;
    }
    session_.setProtocol(settings_.meter.protocol);
    session_.setBaud(settings_.meter.baud);
    session_.start(settings_.portName, settings_.samplingRate);
}

void AppController::findMeterThenStart()
{
    if (session_.isRunning() || portDialogOpen_ || (meterFinder_ && meterFinder_->isListening()))
        return;
    if (settings_.portName.isEmpty()) {
        session_.start(settings_.portName, settings_.samplingRate); // says there is no port
        return;
    }
    if (!meterFinder_) {
        meterFinder_ = std::make_unique<BackgroundProbe>(meterProbe_);
        connect(meterFinder_.get(), &BackgroundProbe::finished, this,
                &AppController::startWithMeterFound);
    }
    mainWindow_->status().showMessage(
        QStringLiteral("listening for a meter on %1").arg(settings_.portName));
    listeningOn_ = settings_.portName;
    meterFinder_->start({devicePathFor(settings_.portName)});
    updatePlugListening();
}

void AppController::startWithMeterFound(const std::vector<ProbeResult>& results)
{
    updatePlugListening();
    // Heard for a choice no longer in force: PORT SET is open, or changed the port
    // or the meter since. Nothing starts.
    if (portDialogOpen_ || session_.isRunning() || !settings_.meter.automatic ||
        listeningOn_ != settings_.portName)
        return;
    const ProbeResult* heard = results.empty() ? nullptr : &results.front();
    if (!heard || heard->outcome != ProbeResult::Outcome::MeterFound) {
        const QString why = heard && heard->outcome == ProbeResult::Outcome::Failed
                                ? heard->failure
                                : QStringLiteral("check that the meter sends (its RS-232 "
                                                 "mode) and that the cable has power");
        mainWindow_->status().showMessage(
            QStringLiteral("no meter heard on %1: %2").arg(settings_.portName, why));
        return;
    }
    const MeterChoice found{false, heard->protocol, heard->line.baud};
    mainWindow_->status().showPort(settings_.portName, found);
    mainWindow_->status().showMessage(QStringLiteral("found %1, %2 on %3")
                                          .arg(protocolName(heard->protocol),
                                               lineWithVia(lineShapeText(heard->line), heard->via),
                                               settings_.portName));
    session_.setProtocol(heard->protocol);
    session_.setBaud(heard->line.baud);
    session_.start(settings_.portName, settings_.samplingRate);
}

void AppController::showPortPane()
{
    mainWindow_->status().showPort(settings_.portName, settings_.meter);
}

void AppController::openPortSettings()
{
    MainWindow* window = mainWindow_.get();
    if (session_.isRunning()) {
        messages_->showMessage(window, QStringLiteral("please stop com first"),
                               QStringLiteral("error"), MessageKind::Error);
        return;
    }
    // Auto's answer would arrive inside the dialog's event loop and start a session
    // the dialog is about to change: the listening is given up, and Start listens
    // again with the settings chosen.
    if (meterFinder_ && meterFinder_->isListening()) {
        meterFinder_->cancel();
        mainWindow_->status().showMessage(
            QStringLiteral("listening for a meter on %1 given up: PORT SET was opened")
                .arg(listeningOn_));
    }
    PortSettingsDialog dialog(settings_, listPorts_, extraPorts_, window);
    dialog.setMeterProbe(meterProbe_);
    portDialogOpen_ = true;
    updatePlugListening();
    const int answer = dialog.exec();
    portDialogOpen_ = false;
    updatePlugListening();
    if (answer != QDialog::Accepted)
        return;
    // The port chosen now rules, not one offered before.
    if (offer_) {
        offer_.reset();
        mainWindow_->status().withdrawMeterFound();
    }
    settings_ = dialog.chosenSettings();
    showPortPane();
    publishForChosenPort();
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
