#include "core/routines/RightCheck.h"

#include "core/qelCommon.h"
#include "platform/ui/Messages.h"

#include <QGuiApplication>

namespace routines {

const QString &NoRightText()
{
    static const QString text = QStringLiteral("Недостаточно прав");
    return text;
}

bool HoldsRight(std::initializer_list<UserRight> rights)
{
    for (const UserRight right : rights)
        if (CurrentUser.*right)
            return true;
    return false;
}

bool CheckRight(std::initializer_list<UserRight> rights)
{
    if (HoldsRight(rights))
        return true;
    platform::ui::messages().show(
        platform::ui::Message{QGuiApplication::applicationDisplayName(), NoRightText()});
    return false;
}

} // namespace routines
