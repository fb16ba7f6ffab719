// Window actions as the action lists name them: the action's objectName is
// its component name (tests and update routines find it by that), the hint
// is both its text and its tooltip, and a shortcut acts while the window
// has focus.
#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace platform::ui {

QAction *addWindowAction(QWidget *window, const char *name, const QString &hint,
                         const QKeySequence &shortcut = {},
                         Qt::ShortcutContext context = Qt::WindowShortcut);

// The action's shortcut acts even when a text box of its window has the
// focus and would take the same keys for itself (Ctrl+X as cut), as an
// action list's keys did; the boxes keep their other keys (Shift+Delete
// cuts too).
void givePrecedence(QAction *action, QWidget *window);

} // namespace platform::ui
