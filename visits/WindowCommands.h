// The commands of the patient windows opened beside the visit editor
// (services, measures, notices), made from one table each: the named
// action with its hint and keys, run by its handler and kept by name, and
// "Выход" (Ctrl+X) ahead of the window's own keys.
#pragma once

#include "platform/ui/Actions.h"

#include <QAction>
#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QString>

#include <initializer_list>

namespace visits {

template <class W>
struct WindowCommand
{
    const char *name;
    const char *hint;
    QKeySequence keys;
    void (W::*run)();
    bool toggle = false; // checkable: the handler reads the new check mark
};

template <class W>
void addWindowCommands(W *window, std::initializer_list<WindowCommand<W>> commands, void (QDialog::*exit)(),
                       QHash<QString, QAction *> &byName)
{
    for (const WindowCommand<W> &c : commands) {
        QAction *a = platform::ui::addWindowAction(window, c.name, QString::fromUtf8(c.hint), c.keys);
        a->setCheckable(c.toggle);
        QObject::connect(a, &QAction::triggered, window, c.run);
        byName.insert(QString::fromLatin1(c.name), a);
    }
    QAction *a = platform::ui::addWindowAction(window, "acExit", QStringLiteral("Выход"),
                                               QKeySequence(Qt::CTRL | Qt::Key_X));
    platform::ui::givePrecedence(a, window);
    QObject::connect(a, &QAction::triggered, window, exit);
    byName.insert(QStringLiteral("acExit"), a);
}

} // namespace visits
