#include "platform/ui/kit/CodedField.h"

#include "platform/ui/WindowCancel.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QAbstractButton>
#include <QApplication>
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

} // namespace

QAbstractButton *markWindowCancel(QAbstractButton *button)
{
    return platform::ui::markWindowCancel(button);
}

bool waitAtWindowCancel(QWidget *field, QWidget *to, std::function<void()> leave)
{
    // A picker or check still running takes the focus from the button: no
    // leaving yet.
    return platform::ui::waitAtWindowCancel(field, to, "kit", std::move(leave), {{}, &CodedField::Busy});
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
