#include "platform/ui/WindowCancel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QPointer>

namespace platform::ui {

namespace {

constexpr char kWindowCancel[] = "uiWindowCancel";

bool isWindowChange(QEvent *event)
{
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

QString waitName(const char *kind)
{
    return QStringLiteral("platform_ui_cancel_wait_") + QString::fromLatin1(kind);
}

// A field's wait at its window's cancel button, owned by the field: ends
// when the button is pressed or the field entered again, and runs the
// field's leaving when the focus goes on from the button to another control.
class CancelWait : public QObject
{
public:
    CancelWait(QWidget *field, QAbstractButton *button, const QString &name, std::function<void()> leave,
               CancelWaitHooks hooks)
        : QObject(field), m_field(field), m_button(button), m_leave(std::move(leave)), m_hooks(std::move(hooks))
    {
        setObjectName(name);
        field->installEventFilter(this);
        button->installEventFilter(this);
        // Pressed: the entry is dropped, nothing to check (its command may
        // move the focus before a click is told).
        connect(button, &QAbstractButton::pressed, this, [this] {
            const std::function<void()> pressed = m_hooks.pressed;
            stop();
            if (pressed)
                pressed();
        });
    }
    ~CancelWait() override
    {
        if (m_button)
            m_button->removeEventFilter(this);
    }

    static void drop(QWidget *field, const QString &name)
    {
        for (QObject *child : field->children())
            if (child->objectName() == name)
                if (auto *wait = dynamic_cast<CancelWait *>(child))
                    wait->stop();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_stopped)
            return false;
        // Back in the field: it is checked when it is left again.
        if (watched == m_field && event->type() == QEvent::FocusIn) {
            stop();
            return false;
        }
        if (watched != m_button || event->type() != QEvent::FocusOut || isWindowChange(event)
            || (m_hooks.busy && m_hooks.busy()))
            return false;
        QWidget *now = QApplication::focusWidget();
        const QPointer<QWidget> field = m_field;
        const std::function<void()> leave = m_leave;
        stop();
        // Gone on to another control without pressing it: the field is left now.
        if (field && now && now != field && !field->isAncestorOf(now) && now->window() == field->window()
            && field->isVisible() && leave)
            leave();
        return false;
    }

private:
    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_button)
            m_button->removeEventFilter(this);
        if (m_field)
            m_field->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> m_field;
    QPointer<QAbstractButton> m_button;
    std::function<void()> m_leave;
    CancelWaitHooks m_hooks;
    bool m_stopped = false;
};

} // namespace

QAbstractButton *markWindowCancel(QAbstractButton *button)
{
    button->setProperty(kWindowCancel, true);
    return button;
}

QAbstractButton *windowCancel(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return nullptr;
    // A caption says nothing: a panel's "Отменить" drops only the panel's
    // row, and the field would go on unchecked.
    if (auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
        box && box->buttonRole(button) == QDialogButtonBox::RejectRole)
        return button;
    return button->property(kWindowCancel).toBool() ? button : nullptr;
}

bool waitAtWindowCancel(QWidget *field, QWidget *to, const char *kind, std::function<void()> leave,
                        CancelWaitHooks hooks)
{
    const QString name = waitName(kind);
    CancelWait::drop(field, name);
    QAbstractButton *cancel = windowCancel(to);
    if (!cancel || cancel->window() != field->window())
        return false;
    new CancelWait(field, cancel, name, std::move(leave), std::move(hooks));
    return true;
}

} // namespace platform::ui
