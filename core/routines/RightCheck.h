// A writing command checks its right again when it runs, not only when its
// button was enabled: a command reached any other way (a key, a routine
// called by another window, a right withdrawn meanwhile) is refused with the
// program's message for a missing right. Windowless: a routine returns the
// text; windows show it with core/RightBoxes.h.
#pragma once

#include "core/TUserInfo.h"
#include "platform/db/dataset/GuardedApply.h"

#include <QString>

#include <initializer_list>

namespace routines {

using UserRight = bool TUserInfo::*;

// "Недостаточно прав"
const QString &NoRightText();

// Whether the current user holds any of `rights` now.
bool HoldsRight(std::initializer_list<UserRight> rights);

} // namespace routines
