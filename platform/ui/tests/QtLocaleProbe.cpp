// Started as the programs start (the Russian message and time locale, the
// application object, the UTF-8 character type), it prints what Qt's file
// chooser shows of the file given: its size, its date, the system locale's
// name and whether the character type is UTF-8, one a line.
#include "platform/text/ProcessLocale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTextStream>

int main(int argc, char **argv)
{
    platform::text::useRussianMessagesAndTime();
    QApplication app(argc, argv);
    const bool utf8 = !platform::text::useUtf8Locale().isEmpty() && platform::text::utf8LocaleInForce();
    if (argc < 2)
        return 2;
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QFileSystemModel model;
    model.setRootPath(QFileInfo(file).absolutePath());
    // The model reads the folder in the background.
    QElapsedTimer t;
    t.start();
    QModelIndex index = model.index(file);
    while (model.data(index.siblingAtColumn(1)).toString().isEmpty() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        index = model.index(file);
    }
    QTextStream out(stdout);
    out << model.data(index.siblingAtColumn(1)).toString() << '\n'
        << model.data(index.siblingAtColumn(3)).toString() << '\n'
        << QLocale::system().name() << '\n'
        << (utf8 ? "utf8" : "not utf8") << '\n';
    return 0;
}
