#include "core/options/command_line.h"
#include "link/stop_signals.h"
#include "net/publisher_setup.h"
#include "ui/common/banded_style.h"
#include "ui/window/app_controller.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("orvex"));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.outcome != CommandLine::Outcome::Run) {
        const bool error = commandLine.outcome == CommandLine::Outcome::Error;
        std::fputs(qPrintable(commandLine.message), error ? stderr : stdout);
        return commandLine.exitCode;
    }

    // Before any thread exists: a stop signal ends the program through the event
    // loop, so the session stops, the journal is synced and a port being
    // listened on (FLASH PORT) is given back as it was found.
    blockStopSignals();
    // Read once, and gone before any child process (HELP's viewer) could inherit it.
    const bool passwordInEnvironment = qEnvironmentVariableIsSet("ORVEX_MQTT_PASSWORD");
    const QString environmentPasswordText = qEnvironmentVariable("ORVEX_MQTT_PASSWORD");
    qunsetenv("ORVEX_MQTT_PASSWORD");
    // Password and CA files are read before anything opens: a mistake costs nothing.
    std::optional<PublisherSettings> publishing;
    if (commandLine.options.mqtt.broker) {
        std::optional<QString> environmentPassword;
        if (passwordInEnvironment)
            environmentPassword = environmentPasswordText;
        PublisherSetup setup =
            preparePublisher(commandLine.options.mqtt, QString(), environmentPassword);
        if (!setup.ok) {
            std::fprintf(stderr, "orvex: %s\n", qPrintable(setup.error));
            return 2;
        }
        if (!setup.warning.isEmpty())
            std::fprintf(stderr, "orvex: %s\n", qPrintable(setup.warning));
        if (commandLine.options.mqtt.meterId.isEmpty())
            setup.settings.meterId.clear(); // the port's, once it is chosen
        publishing = setup.settings;
    }

    // The menu stays in the window even where the desktop offers a global menu
    // bar: the window's fixed layout counts its height.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication application(argc, argv);
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &application,
                     [] { QCoreApplication::quit(); });
    // Also the window's class ("Orvex"), which the desktop entry's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Orvex"));
    // The desktop entry's name (the Wayland app id) and the icon it shows, built in
    // so that the window has it before the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVEX_APP_ID));
    // Only the sizes a window's own icon is drawn at (title bar, task bar,
    // switcher): a larger view takes the installed theme's icon, which the
    // desktop entry names, and each size kept here is a picture held for the
    // program's life. The files are named by their sizes.
    QIcon icon;
    for (int size : {32, 48, 64}) {
        const QString png = QStringLiteral(":/icons/%1.png").arg(size);
        if (QFile::exists(png))
            icon.addFile(png, QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    QApplication::setStyle(new BandedStyle); // the desktop's style, painted in bands

    AppController app;
    AppController::Options options;
    options.port = commandLine.options.port;
    options.demo = commandLine.options.demo;
    options.journal = commandLine.options.journal;
    options.meter = MeterChoice{commandLine.options.findProtocol, commandLine.options.protocol, 0};
    options.publishing = publishing;
    // Where the system names ports plugged in; ORVEX_DEVICE_DIR names another
    // folder (a test's, a container's).
    options.deviceDirectory = qEnvironmentVariable("ORVEX_DEVICE_DIR", QStringLiteral("/dev"));
    if (!app.initInstance(options))
        return 1;

    MainWindow* window = app.mainWindow();
    if (commandLine.options.start)
        QTimer::singleShot(0, &app, &AppController::startRecording);
    for (const QString& path : commandLine.options.openFiles)
        app.openRecording(path);
    if (commandLine.options.quitAfter)
        QTimer::singleShot(*commandLine.options.quitAfter, window, &QWidget::close);
    return application.exec();
}
