#include "ui/window/app_controller.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

struct CommandLine {
    AppController::Options options;
    bool start = false;
    double quitAfterSeconds = -1.0;
};

// Parsed before the GUI starts, so that --help and mistakes work without a display.
bool parseCommandLine(int argc, char* argv[], CommandLine& out, int& exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Companion of a handheld digital multimeter that streams its display "
                       "over a serial line."));
    const QCommandLineOption helpOption(QStringList{"h", "help"},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Use this serial port instead of the first one the system lists: a name "
                       "such as ttyUSB0 or a device path."),
        QStringLiteral("NAME_OR_PATH"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Play the built-in simulated meter on a pseudo-terminal and use it."));
    const QCommandLineOption startOption(
        QStringLiteral("start"), QStringLiteral("Press Start as soon as the window is up."));
    const QCommandLineOption quitAfterOption(
        QStringLiteral("quit-after"), QStringLiteral("Close the window after this many seconds."),
        QStringLiteral("SECONDS"));
    parser.addOptions({helpOption, portOption, demoOption, startOption, quitAfterOption});

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        exitCode = 2;
        return false;
    }
    if (parser.isSet(helpOption)) {
        std::printf("%s", qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                               QStringLiteral("orvex"))));
        exitCode = 0;
        return false;
    }
    out.options.port = parser.value(portOption);
    out.options.demo = parser.isSet(demoOption);
    out.start = parser.isSet(startOption);
    if (parser.isSet(quitAfterOption)) {
        bool ok = false;
        out.quitAfterSeconds = parser.value(quitAfterOption).toDouble(&ok);
        if (!ok || out.quitAfterSeconds < 0) {
            std::fprintf(stderr, "--quit-after needs a number of seconds\n");
            exitCode = 2;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("orvex"));
    CommandLine commandLine;
    int exitCode = 0;
    if (!parseCommandLine(argc, argv, commandLine, exitCode))
        return exitCode;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvex"));

    AppController app;
    if (!app.initInstance(commandLine.options))
        return 1;

    MainWindow* window = app.mainWindow();
    if (commandLine.start)
        QTimer::singleShot(0, window, &MainWindow::startRecording);
    if (commandLine.quitAfterSeconds >= 0)
        QTimer::singleShot(int(commandLine.quitAfterSeconds * 1000), window, &QWidget::close);
    return application.exec();
}
