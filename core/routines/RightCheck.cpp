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

namespace {

void showNoRight()
{
    platform::ui::messages().show(
        platform::ui::Message{QGuiApplication::applicationDisplayName(), NoRightText()});
}

} // namespace

bool CheckRight(std::initializer_list<UserRight> rights)
{
    if (HoldsRight(rights))
        return true;
    showNoRight();
    return false;
}

bool ShowWriteError(const platform::db::ApplyResult &result)
{
    if (result.written || result.error.isEmpty())
        return result.written;
    if (result.error == NoRightText())
        showNoRight();
    else
        platform::ui::error(result.error);
    return false;
}

} // namespace routines
