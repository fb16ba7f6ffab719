#include "platform/ui/kit/CodedField.h"

#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace platform::ui::kit {

namespace {

int busyDepth = 0;

struct BusyMark
{
    BusyMark() { ++busyDepth; }
    ~BusyMark() { --busyDepth; }
};

constexpr char kWindowCancel[] = "kitWindowCancel";

// The window's own cancel: the button its window named so, or the reject
// button of a button box. A caption says nothing: a panel's "Отменить"
// drops only the panel's row, and the field's code would go on unchecked.
QAbstractButton *cancelButton(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return nullptr;
    if (auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
        box && box->buttonRole(button) == QDialogButtonBox::RejectRole)
        return button;
    return button->property(kWindowCancel).toBool() ? button : nullptr;
}

bool isWindowChange(QEvent *event)
{
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// A field's wait at its window's cancel button, owned by the field: ends
// when the button is pressed or the field entered again, and runs the
// field's leaving when the focus goes on from the button to another control.
class CancelWait : public QObject
{
public:
    CancelWait(QWidget *field, QAbstractButton *button, std::function<void()> leave)
        : QObject(field), m_field(field), m_button(button), m_leave(std::move(leave))
    {
        setObjectName(kName);
        field->installEventFilter(this);
        button->installEventFilter(this);
        // Pressed: the entry is dropped, nothing to check (its command may
        // move the focus before a click is told).
        connect(button, &QAbstractButton::pressed, this, &CancelWait::stop);
    }
    ~CancelWait() override
    {
        if (m_button)
            m_button->removeEventFilter(this);
    }

    static void drop(QWidget *field)
    {
        for (QObject *child : field->children())
            if (child->objectName() == kName)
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
        if (watched != m_button || event->type() != QEvent::FocusOut || CodedField::Busy() || isWindowChange(event))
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

    static inline const QString kName = QStringLiteral("platform_ui_kit_cancel_wait");
    QPointer<QWidget> m_field;
    QPointer<QAbstractButton> m_button;
    std::function<void()> m_leave;
    bool m_stopped = false;
};

} // namespace

QAbstractButton *markWindowCancel(QAbstractButton *button)
{
    button->setProperty(kWindowCancel, true);
    return button;
}

bool waitAtWindowCancel(QWidget *field, QWidget *to, std::function<void()> leave)
{
    CancelWait::drop(field);
    QAbstractButton *cancel = cancelButton(to);
    if (!cancel || cancel->window() != field->window())
        return false;
    new CancelWait(field, cancel, std::move(leave));
    return true;
}

CodedField::CodedField(QLineEdit *code, QLabel *name)
    : QObject(code)
    , m_code(code)
    , m_name(name)
{
    code->installEventFilter(this);
}

bool CodedField::Busy()
{
    return busyDepth > 0;
}

void CodedField::RunPick()
{
    if (!Pick)
        return;
    BusyMark busy;
    Pick();
}

bool CodedField::RunCheck()
{
    if (!Check)
        return true;
    BusyMark busy;
    return Check();
}

void CodedField::leaving(QWidget *to, bool byMouse)
{
    if (!CheckOnLeave || RunCheck()) {
        accepted();
        return;
    }
    // The press that moved the focus is delivered right after this change.
    if (auto *button = qobject_cast<QAbstractButton *>(to); button && byMouse)
        stopClick(button);
    // After the focus change in progress.
    QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
}

void CodedField::stopClick(QAbstractButton *button)
{
    if (m_stoppedClick)
        m_stoppedClick->removeEventFilter(this);
    m_stoppedClick = button;
    button->installEventFilter(this);
    // Posted now, it runs once the press in progress has been delivered.
    QTimer::singleShot(0, this, [this, button = QPointer<QAbstractButton>(button)] {
        if (button && button == m_stoppedClick) {
            button->removeEventFilter(this);
            m_stoppedClick = nullptr;
        }
    });
}

bool CodedField::eventFilter(QObject *watched, QEvent *event)
{
    if (m_stoppedClick && watched == m_stoppedClick
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    if (watched != m_code)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F3 && PickOnF3 && Pick) {
            RunPick();
            return true;
        }
        if (isEnterKey(key) && (CheckOnEnter || Next)) {
            if (CheckOnEnter && !RunCheck())
                return true;
            accepted();
            // The code was just checked: moving on is no leaving to check.
            BusyMark moving;
            EnterOrder::moveTo(Next ? Next() : nullptr);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (Pick) {
            RunPick();
            return true;
        }
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up (a box, a picker) is not leaving the field.
        if (Busy() || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        QWidget *window = m_code->window();
        if (!window->isVisible() || !window->isActiveWindow())
            break;
        QWidget *now = QApplication::focusWidget();
        if (now && (now == m_code || m_code->isAncestorOf(now)))
            break;
        if (waitAtWindowCancel(m_code, now, [this] { leaving(); }))
            break;
        leaving(now, reason == Qt::MouseFocusReason);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform::ui::kit
