/*
 * Makes a control inert for a user who may only look. lookOnly sets a QLineEdit read-only and
 * stops there; another control gets a LookOnlyGuard on itself and one on each widget inside it,
 * because Qt delivers mouse and key events to the inner widget first. The guard swallows them
 * before the widget can react.
 */
#include "platform/ui/kit/LookOnly.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace platform::ui::kit {

namespace {

class LookOnlyGuard : public QObject
{
public:
    explicit LookOnlyGuard(QWidget *control) : QObject(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_F3:
                return false;
            default:
                return true;
            }
        default:
            return false;
        }
    }
};

} // namespace

void lookOnly(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setReadOnly(true);
        return;
    }
    // Each guard is owned by the widget it watches. Inner widgets created after this call get
    // none.
    new LookOnlyGuard(control);
    for (QWidget *inner : control->findChildren<QWidget *>())
        new LookOnlyGuard(inner);
}

} // namespace platform::ui::kit
