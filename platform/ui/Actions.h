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

} // namespace platform::ui
