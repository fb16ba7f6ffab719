#include "platform/ui/WindowActivation.h"

#include <QApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QWidget>

namespace platform::ui {

WindowActivation::WindowActivation(QWidget *window, std::function<void()> activate)
    : QObject(window), m_window(window), m_activate(std::move(activate))
{
    // Every window's hide passes here; the filter looks at hides only.
    qApp->installEventFilter(this);
}

void WindowActivation::running(const std::function<void()> &work)
{
    const bool outer = !m_running;
    m_running = true;
    auto done = qScopeGuard([this, outer] {
        if (outer)
            m_running = false;
    });
    work();
}

void WindowActivation::request()
{
    if (m_requested || m_running)
        return;
    m_requested = true;
    QMetaObject::invokeMethod(this, &WindowActivation::runRequested, Qt::QueuedConnection);
}

void WindowActivation::runRequested()
{
    m_requested = false;
    // A modal window still open goes back to its own owner first; its
    // close asks again.
    if (!m_window || !m_window->isVisible() || m_running || QApplication::activeModalWidget())
        return;
    running(m_activate);
}

bool WindowActivation::goesBackToWindow(const QWidget *closed) const
{
    switch (closed->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;  // menus, drop-downs, hints: the window never left
    default:
        break;
    }
    const QWidget *owner = closed->parentWidget();
    return !owner || owner->window() == m_window;
}

bool WindowActivation::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous shows and hides are the window manager's (minimise,
    // restore); only the program's own count.
    if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous()
        || !watched->isWidgetType() || !m_window)
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow())
        return false;
    if (w == m_window) {
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            request();
        }
        return false;
    }
    if (event->type() == QEvent::Hide && m_window->isVisible() && goesBackToWindow(w))
        request();
    return false;
}

} // namespace platform::ui
