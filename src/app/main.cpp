#include "core/command_line.h"
#include "net/publisher_setup.h"
#include "ui/common/banded_style.h"
#include "ui/window/app_controller.h"
#include "ui/window/main_window.h"

#include <QApplication>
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
        const bool help = commandLine.outcome == CommandLine::Outcome::Help;
        std::fputs(qPrintable(commandLine.message), help ? stdout : stderr);
        return commandLine.exitCode;
    }

    // Password and CA files are read before anything opens: a mistake costs nothing.
    std::optional<PublisherSettings> publishing;
    if (commandLine.options.mqtt.broker) {
        std::optional<QString> environmentPassword;
        if (qEnvironmentVariableIsSet("ORVEX_MQTT_PASSWORD"))
            environmentPassword = qEnvironmentVariable("ORVEX_MQTT_PASSWORD");
        PublisherSetup setup =
            preparePublisher(commandLine.options.mqtt, QString(), environmentPassword);
        if (!setup.ok) {
            std::fprintf(stderr, "orvex: %s\n", qPrintable(setup.error));
            return 2;
        }
        if (commandLine.options.mqtt.meterId.isEmpty())
            setup.settings.meterId.clear(); // the port's, once it is chosen
        publishing = setup.settings;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvex"));
    QApplication::setStyle(new BandedStyle); // the desktop's style, painted in bands

    AppController app;
    AppController::Options options;
    options.port = commandLine.options.port;
    options.demo = commandLine.options.demo;
    options.journal = commandLine.options.journal;
    options.publishing = publishing;
    if (!app.initInstance(options))
        return 1;

    MainWindow* window = app.mainWindow();
    if (commandLine.options.start)
        QTimer::singleShot(0, window, &MainWindow::startRecording);
    if (commandLine.options.quitAfter)
        QTimer::singleShot(*commandLine.options.quitAfter, window, &QWidget::close);
    return application.exec();
}
