#include "core/command_line.h"
#include "ui/common/banded_style.h"
#include "ui/window/app_controller.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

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

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvex"));
    QApplication::setStyle(new BandedStyle); // the desktop's style, painted in bands

    AppController app;
    AppController::Options options;
    options.port = commandLine.options.port;
    options.demo = commandLine.options.demo;
    options.journal = commandLine.options.journal;
    if (!app.initInstance(options))
        return 1;

    MainWindow* window = app.mainWindow();
    if (commandLine.options.start)
        QTimer::singleShot(0, window, &MainWindow::startRecording);
    if (commandLine.options.quitAfter)
        QTimer::singleShot(*commandLine.options.quitAfter, window, &QWidget::close);
    return application.exec();
}
