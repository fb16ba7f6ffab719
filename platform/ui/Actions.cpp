/*
 * Builds window actions and, on request, lets an action's shortcut win over a text box that wants
 * the same keys. Qt first offers such a key to the focused widget as a ShortcutOverride event; an
 * application-wide filter stops that event, so it stays unaccepted and Qt goes on to the shortcut.
 */
#include "platform/ui/Actions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

namespace {

// Declines, for the boxes of one window, the override a focused box asks
// for the action's keys, so the shortcut goes to the action.
class ShortcutPrecedence : public QObject
{
public:
    // The action owns the filter, so m_action can't outlive its target; the window may go first,
    // hence the QPointer.
    ShortcutPrecedence(QAction *action, QWidget *window) : QObject(action), m_action(action), m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() || !m_window)
            return false;
        auto *w = static_cast<QWidget *>(watched);
        // While the action is disabled the box keeps its keys, so Ctrl+X cuts again.
        if (w->window() != m_window || !m_action->isEnabled())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence &keys : m_action->shortcuts())
            if (keys.matches(pressed) == QKeySequence::ExactMatch)
                return true;  // not accepted: the shortcut runs
        return false;
    }

private:
    QAction *m_action;
    QPointer<QWidget> m_window;
};

} // namespace

void givePrecedence(QAction *action, QWidget *window)
{
    new ShortcutPrecedence(action, window);
}

QAction *addWindowAction(QWidget *window, const char *name, const QString &hint,
                         const QKeySequence &shortcut, Qt::ShortcutContext context)
{
    auto *a = new QAction(hint, window);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(context);
    }
    window->addAction(a);
    return a;
}

} // namespace platform::ui
