#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TAVRIN"));
    window.setFixedSize(930, 580);
    window.show();
    return app.exec();
}
