#pragma once

// The application controller: owns what a run records with (the meter session,
// the port settings, the broker's publisher) and composes the views that follow
// the session (the main window, analysis windows); start-up (the port it will
// use, the demo meter) and the menu commands.

#include "core/ports/port_settings.h"
#include "core/ports/serial_port_entry.h"
#include "link/meter_session.h"
#include "link/port_discovery.h"
#include "link/port_probe.h"
#include "net/publisher_settings.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundProbe;
class MainWindow;
class PlugListener;
class MeterSimulator;
class MessagePresenter;
class ReadingPublisher;

class AppController : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString port;        // a port name or device path chosen on the command line
        bool demo = false;   // play the built-in simulated meter and use it
        bool journal = true; // write each recording to a journal file as it goes
        int screenWidth = 0; // 0: the primary screen's width
        QRect availableArea; // null: the available area of the window's screen
        QString programDir;  // where HELP looks for the manual from; empty: the program's
        // Publish each recorded reading to this broker; an empty meter id is the port's.
        std::optional<PublisherSettings> publishing;
        // The meter PORT SET starts with: the default family unless chosen.
        MeterChoice meter;
        // Where ports plugged in appear (/dev): while nothing records, a meter
        // heard on one is offered, and Start records it. Empty: not watched.
        QString deviceDirectory;
    };
    // Shows a file in the desktop's viewer; false when nothing could.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // `messages` may be null: message boxes are then shown.
    explicit AppController(MessagePresenter* messages = nullptr);
    ~AppController() override;

    // Creates and shows the main window and picks the port. False when the demo
    // meter cannot be set up.
    bool initInstance(const Options& options, PortLister listPorts = discoverPorts);

    MainWindow* mainWindow() const { return mainWindow_.get(); }
    MeterSession& session() { return session_; }
    const PortSettings& settings() const { return settings_; }

    // Tests put stand-ins here for the desktop's viewer and for listening on ports
    // (before initInstance(), for the ports plugged in).
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }
    void setMeterProbe(MeterProbe probe) { meterProbe_ = std::move(probe); }

    // An analysis window reading this file.
    void openRecording(const QString& path);

public slots:
    // FILE > Open Recording: files chosen in a dialog, a window each.
    void chooseRecordings();
    // FILE > Live Analysis: a window following the session.
    void openLiveAnalysis();
    // PORT SET: refused while the port runs, else the dialog; OK changes the settings.
    void openPortSettings();
    // Start (the button, its key and --start): the session opens the chosen port.
    void startRecording();
    // HELP: the user manual in the desktop's viewer, or a message saying where it is.
    void openHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the broker gets at Exit and after Stop before the rest is said lost.
    static constexpr int PublishGrace = 3000;

    void connectCommands();
    void startPublishing(const PublisherSettings& settings);
    // A publisher for the meter on `meterId`, following the session.
    void makePublisher(const QString& meterId);
    // After PORT SET: readings of another port go under its id, unless one was given.
    void publishForChosenPort();
    void publisherFinished(quint64 notPublished);
    void sayUnpublished(const QString& text);
    // Auto: listens on the chosen port off the GUI thread, then starts with the
    // family heard, or says that none was.
    void findMeterThenStart();
    void startWithMeterFound(const std::vector<ProbeResult>& results);
    void showPortPane();
    // Ports plugged in are listened on only while nothing else may use a port:
    // no session, no PORT SET, no Auto listening.
    void updatePlugListening();
    // A meter heard on a port plugged in: offered in the status bar until Start
    // takes it, PORT SET chooses otherwise or the port goes.
    void offerMeter(const ProbeResult& heard);
    void withdrawOffer(const QString& path);
    // Start with an offer: its port, family and speed become the settings.
    void takeOffer();

    // Declared before the windows and the publisher that follow it: it outlives them.
    MeterSession session_;
    PortSettings settings_;
    PortLister listPorts_;
    // Offered by PORT SET beside the system's ports: the command line's, the demo's.
    std::vector<SerialPortEntry> extraPorts_;
    std::unique_ptr<MessagePresenter> ownMessages_;
    MessagePresenter* messages_;
    std::unique_ptr<MeterSimulator> simulatedMeter_;
    QString programDir_;
    UrlOpener openUrl_;
    MeterProbe meterProbe_ = listenOnPorts;
    std::unique_ptr<MainWindow> mainWindow_;
    // Auto's listening before Start; declared after the window its answer reaches.
    std::unique_ptr<BackgroundProbe> meterFinder_;
    // Listens on ports plugged in; declared after the window its offers reach.
    std::unique_ptr<PlugListener> plugs_;
    std::optional<ProbeResult> offer_; // heard on a port plugged in, not taken yet
    std::unique_ptr<ReadingPublisher> publisher_;
    // As given; an empty meter id follows the chosen port.
    std::optional<PublisherSettings> publishing_;
    // The publisher of the port before PORT SET changed it: it delivers what it
    // holds under its meter's id, then ends.
    std::unique_ptr<ReadingPublisher> retiringPublisher_;
    QString lastJournal_;
    QString listeningOn_;         // the port Auto listens on
    bool portDialogOpen_ = false; // PORT SET's dialog runs its own event loop
    bool closing_ = false;        // Exit asked; the publisher has its grace
    bool publisherDone_ = false;  // ... and ended: the window may close
};
