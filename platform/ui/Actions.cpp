#include "platform/ui/Actions.h"

#include <QAction>
#include <QWidget>

namespace platform::ui {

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
