#pragma once

// The application controller: the settings of this run, start-up (the main window,
// the port it will use, the demo meter) and the menu commands.

#include "core/port_settings.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class MeterSimulator;
class MessagePresenter;

class AppController : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString port;        // a port name or device path chosen on the command line
        bool demo = false;   // play the built-in simulated meter and use it
        int screenWidth = 0; // 0: the primary screen's width
    };
    using PortLister = std::function<QStringList()>;

    // `messages` may be null: message boxes are then shown.
    explicit AppController(MessagePresenter* messages = nullptr);
    ~AppController() override;

    // Creates and shows the main window and picks the port. False when the demo
    // meter cannot be set up.
    bool initInstance(const Options& options, const PortLister& listPorts = systemPorts);

    MainWindow* mainWindow() const { return mainWindow_.get(); }
    MeterSimulator* demoMeter() const { return demoMeter_.get(); }
    const PortSettings& settings() const { return settings_; }

    // The serial ports the system lists, in its order.
    static QStringList systemPorts();

public slots:
    void openHelp();

private:
    void connectCommands();

    PortSettings settings_;
    std::unique_ptr<MessagePresenter> ownMessages_;
    MessagePresenter* messages_;
    std::unique_ptr<MeterSimulator> demoMeter_;
    std::unique_ptr<MainWindow> mainWindow_;
};
