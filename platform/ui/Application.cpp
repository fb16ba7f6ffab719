/*
 * Wraps Qt's event delivery, so that an exception leaving an event handler ends in an error box
 * and the event loop goes on.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Messages.h"

#include <QDebug>

#include <exception>

namespace platform::ui {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qWarning().noquote() << text;
        error(text, QGuiApplication::applicationDisplayName());
    } catch (...) {
        error(QStringLiteral("Внутренняя ошибка программы: команда не выполнена."),
              QGuiApplication::applicationDisplayName());
    }
    // The handler was cut short by the exception, so the event is reported as not handled.
    return false;
}

} // namespace platform::ui
