#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vellor"));
    app.setApplicationVersion(QStringLiteral(VELLOR_VERSION_STRING));
    QApplication::setApplicationDisplayName(QStringLiteral("ВЕРМАЛ"));

    QMainWindow w;
    w.setObjectName(QStringLiteral("fmMain"));
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
