// The wait cursor over the whole application while the object lives
// (platform/ui/WaitCursor.h), under the kit's name for the windows.
#pragma once

#include "platform/ui/WaitCursor.h"

namespace platform::ui::kit {

using platform::ui::WaitCursor;

} // namespace platform::ui::kit
