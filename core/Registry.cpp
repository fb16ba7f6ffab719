/*
 * Keeps functions under names and calls them on request, so a caller needs the name and not the
 * window behind it. Registration fills the tables, and Run() and Pick() look a name up and call
 * what they find. A missing name is an ordinary result, not an error.
 */
#include "core/Registry.h"

#include "platform/db/Transaction.h"

#include <QDebug>

void Registry::RegisterCommand(const QString &name, Command open)
{
    if (open)
        m_commands.insert(name, std::move(open));
    else
        m_commands.remove(name);
}

bool Registry::IsRegistered(const QString &name) const
{
    return m_commands.contains(name);
}

bool Registry::Run(const QString &name, QWidget *parent) const
{
    // A copy: the command may register again while it runs.
    const Command open = m_commands.value(name);
    // value() gives an empty function for an unknown name, so this test covers that case.
    if (!open)
        return false;
    // A long write lets the window repaint; nothing may start inside it.
    if (platform::db::LongWrite::running()) {
        const platform::ui::Message busy = platform::ui::informationBox(platform::db::OwnTransaction::busyText());
        if (m_showBox)
            m_showBox(busy);
        else
            qWarning().noquote() << busy.text;
        return false;
    }
    return open(parent);
}

void Registry::RegisterPicker(const QString &bookOrColumn, Picker pick)
{
    if (pick)
        m_pickers.insert(bookOrColumn, std::move(pick));
    else
        m_pickers.remove(bookOrColumn);
}

bool Registry::HasPicker(const QString &bookOrColumn) const
{
    return m_pickers.contains(bookOrColumn);
}

std::optional<PickedRow> Registry::Pick(const QString &bookOrColumn, QWidget *owner) const
{
    // Held as a copy, so the picker stays alive even if its entry is replaced during the call.
    const Picker pick = m_pickers.value(bookOrColumn);
    if (!pick)
        return std::nullopt;
    return pick(owner);
}

void Registry::Clear()
{
    m_commands.clear();
    m_pickers.clear();
    m_links.clear();
}

Registry &registry()
{
    // Built on the first call, so it exists whenever registration begins.
    static Registry instance;
    return instance;
}
