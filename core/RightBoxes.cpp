/*
 * Puts refused rights and failed writes on screen through messages() and hands the caller a yes or
 * no to act on.
 */
#include "core/RightBoxes.h"

#include "platform/ui/Messages.h"

namespace routines {

bool CheckRight(std::initializer_list<UserRight> rights)
{
    if (HoldsRight(rights))
        return true;
    platform::ui::messages().show(NoRightBox());
    return false;
}

bool ShowWriteError(const platform::db::ApplyResult &result)
{
    if (const auto box = WriteErrorBox(result))
        platform::ui::messages().show(*box);
    return result.written;
}

} // namespace routines
