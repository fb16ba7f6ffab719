// A writing command checks its right again when it runs, not only when its
// button was enabled: a command reached any other way (a key, a routine
// called by another window, a right withdrawn meanwhile) is refused with the
// program's message for a missing right.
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

// HoldsRight; otherwise NoRightText() is shown (captioned with the
// application's title) and the answer is false.
bool CheckRight(std::initializer_list<UserRight> rights);

// For a window: the box of a routine's failed write. NoRightText() is shown
// as CheckRight shows it, any other text in the "Ошибка" box, a refusal
// without a text not at all. Whether it was written.
bool ShowWriteError(const platform::db::ApplyResult &result);

} // namespace routines
