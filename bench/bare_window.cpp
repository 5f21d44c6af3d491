// The yardstick for the app's cost in a real window: a bare Qt Widgets window of
// the app's size, with a menu bar, a status bar and a label it rewrites 4 times a
// second, as the app's panel follows a meter. Nothing else: what the app costs
// beyond this is the app's own.
//
//   bare_window [--quit-after SECONDS]   (as the app's option)

#include "core/shell/app_rules.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const qsizetype quitAt = arguments.indexOf(QStringLiteral("--quit-after"));

    QMainWindow window;
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.setFixedSize(mainWindowSize(screen ? screen->geometry().width() : 1024));
    window.menuBar()->addMenu(QStringLiteral("&FILE"));
    window.statusBar()->showMessage(QStringLiteral("ready"));
    auto* label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.show();

    int frames = 0;
    QTimer frameTimer;
    QObject::connect(&frameTimer, &QTimer::timeout, label,
                     [label, &frames] { label->setText(QString::number(++frames)); });
    frameTimer.start(250);
    if (quitAt >= 0 && quitAt + 1 < arguments.size())
        QTimer::singleShot(int(arguments[quitAt + 1].toDouble() * 1000), &application,
                           &QApplication::quit);
    return application.exec();
}
