/*
 * Tests rights through member pointers into CurrentUser and chooses the message box for a write
 * that was refused or failed.
 */
#include "core/routines/RightCheck.h"

#include "core/qelCommon.h"

#include <QGuiApplication>

namespace routines {

const QString &NoRightText()
{
    static const QString text = QStringLiteral("Недостаточно прав");
    return text;
}

bool HoldsRight(std::initializer_list<UserRight> rights)
{
    // One held right is enough; an empty list yields false.
    for (const UserRight right : rights)
        if (CurrentUser.*right)
            return true;
    return false;
}

platform::ui::Message NoRightBox()
{
    return platform::ui::Message{QGuiApplication::applicationDisplayName(), NoRightText()};
}

std::optional<platform::ui::Message> WriteErrorBox(const platform::db::ApplyResult &result)
{
    if (result.written || result.error.isEmpty())
        return std::nullopt;
    // Recognised by text alone, so routines must return NoRightText() unaltered.
    if (result.error == NoRightText())
        return NoRightBox();
    return platform::ui::errorBox(result.error);
}

} // namespace routines
