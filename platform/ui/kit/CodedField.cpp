#include "platform/ui/kit/CodedField.h"

#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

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

void CodedField::leaving()
{
    if (!CheckOnLeave || RunCheck()) {
        accepted();
        return;
    }
    // After the focus change in progress.
    QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
}

bool CodedField::eventFilter(QObject *watched, QEvent *event)
{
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
        if (QWidget *now = QApplication::focusWidget(); now && (now == m_code || m_code->isAncestorOf(now)))
            break;
        leaving();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform::ui::kit
