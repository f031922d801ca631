#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorel"));
    // Until the window framework exists, --quit starts and leaves cleanly.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--quit"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
