#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace platform::ui {

namespace {

class ScreenFitFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Before the window's own show handling: a dialog is then centred
        // with its trimmed size.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                fitToScreen(widget);
        }
        return false;
    }
};

QMargins marginsOf(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// What the window system adds around the window: known once it has been
// shown; before, its owner's frame, or a title bar and thin borders.
QMargins frameOf(const QWidget *window)
{
    if (const QMargins own = marginsOf(window); !own.isNull())
        return own;
    if (const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        owner && owner->isVisible())
        if (const QMargins theirs = marginsOf(owner); !theirs.isNull())
            return theirs;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, title + 4, 4, 4};
}

} // namespace

void keepWindowsOnScreen()
{
    static ScreenFitFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ScreenFitFilter(qApp);
    qApp->installEventFilter(filter);
}

void fitToScreen(QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (room.width() <= 0 || room.height() <= 0)
        return;

    const QSize size = window->size();
    const bool trimmed = size.width() > room.width() || size.height() > room.height();
    if (trimmed) {
        // The layout's minimum gives way: a window squeezed on the screen
        // is better than one whose buttons lie off it.
        if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
            window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(size.boundedTo(room));
    }

    QRect outer(window->geometry().topLeft() - QPoint(frame.left(), frame.top()), window->size().grownBy(frame));
    if (!window->testAttribute(Qt::WA_Moved)) {
        // Placed by the window manager: left to it unless trimmed. A dialog
        // goes over its owner (as Qt would put it, but by its whole frame).
        const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (type == Qt::Dialog)
            outer.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center() : area.center());
        else if (trimmed)
            outer.moveTopLeft(area.topLeft());
        else
            return;
    }
    QPoint at = outer.topLeft();
    if (outer.right() > area.right())
        at.setX(area.right() - outer.width() + 1);
    if (outer.bottom() > area.bottom())
        at.setY(area.bottom() - outer.height() + 1);
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    if (at != window->frameGeometry().topLeft() || !window->testAttribute(Qt::WA_Moved))
        window->move(at);
}

} // namespace platform::ui
