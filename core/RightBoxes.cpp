#include "core/RightBoxes.h"

#include "platform/ui/Messages.h"

#include <QGuiApplication>

namespace routines {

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
