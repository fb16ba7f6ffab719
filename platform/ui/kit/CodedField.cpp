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

} // namespace

QAbstractButton *markWindowCancel(QAbstractButton *button)
{
    button->setProperty(kWindowCancel, true);
    return button;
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

void CodedField::waitAtCancel(QAbstractButton *button)
{
    stopWaiting();
    m_cancel = button;
    button->installEventFilter(this);
    // Pressed: the entry is dropped, nothing to check.
    m_cancelPressed = connect(button, &QAbstractButton::clicked, this, [this] { stopWaiting(); });
}

void CodedField::stopWaiting()
{
    disconnect(m_cancelPressed);
    if (m_cancel)
        m_cancel->removeEventFilter(this);
    m_cancel = nullptr;
}

bool CodedField::eventFilter(QObject *watched, QEvent *event)
{
    if (m_stoppedClick && watched == m_stoppedClick
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    if (m_cancel && watched == m_cancel) {
        if (event->type() != QEvent::FocusOut)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (Busy() || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        QWidget *now = QApplication::focusWidget();
        stopWaiting();
        // Gone on to another field without pressing it: the code is left now.
        if (now && now != m_code && !m_code->isAncestorOf(now) && now->window() == m_code->window()
            && m_code->isVisible())
            leaving();
        return false;
    }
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
    case QEvent::FocusIn:
        // Back in the field from the cancel button: it is checked when left.
        if (m_cancel)
            stopWaiting();
        break;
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
        if (QAbstractButton *cancel = cancelButton(now); cancel && cancel->window() == window) {
            waitAtCancel(cancel);
            break;
        }
        leaving(now, reason == Qt::MouseFocusReason);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform::ui::kit
