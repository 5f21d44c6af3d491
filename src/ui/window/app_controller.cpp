#include "ui/window/app_controller.h"

#include "core/app_rules.h"
#include "link/demo_meter.h"
#include "link/meter_simulator.h"
#include "ui/window/main_window.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSerialPortInfo>
#include <QUrl>

AppController::AppController(MessagePresenter* messages)
    : ownMessages_(messages ? nullptr : std::make_unique<BoxMessagePresenter>()),
      messages_(messages ? messages : ownMessages_.get())
{
}

AppController::~AppController()
{
    // The window (and its threads) go before the demo meter they may be reading.
    mainFrame_.reset();
    demoMeter_.reset();
}

QStringList AppController::systemPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

bool AppController::initInstance(const Options& options, const PortLister& listPorts)
{
    int screenWidth = options.screenWidth;
    if (screenWidth <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        screenWidth = screen ? screen->geometry().width() : 1024;
    }
    mainFrame_ = std::make_unique<MainWindow>(*this, *messages_, screenWidth);
    mainFrame_->show();
    mainFrame_->setWindowTitle(QStringLiteral("TAVRIN"));

    portIndex = 0;
    samplingRate = 120;
    if (options.demo) {
        demoMeter_ = std::make_unique<MeterSimulator>();
        std::error_code error;
        if (!demoMeter_->open(error)) {
            messages_->showMessage(mainFrame_.get(),
                                   QStringLiteral("demo meter error\n") +
                                       QString::fromStdString(error.message()),
                                   QStringLiteral("error"));
            return false;
        }
        demoMeter_->start(demoScenario());
        portName = QString::fromStdString(demoMeter_->portPath());
    } else if (!options.port.isEmpty()) {
        portName = options.port;
    } else {
        portName = firstUsablePort(listPorts());
    }
    mainFrame_->statusPanes()->setPaneText(StatusPanes::PortPane, portStatusText(portName));
    return true;
}

void AppController::onCommand(int command)
{
    switch (command) {
    case MainWindow::HelpCommand:
        // Relative to the current directory; what the desktop does with it is its affair.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().filePath("TAVRIN.chm")));
        break;
    case MainWindow::ExitCommand:
        if (mainFrame_)
            mainFrame_->close();
        break;
    default:
        break; // the commands of the list, graph and settings features
    }
}
