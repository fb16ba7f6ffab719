// The right check's box and a routine's failed write shown, for windows.
// Routines test the right with core/routines/RightCheck.h (HoldsRight) and
// hand NoRightText() back; the window shows it here.
#pragma once

#include "core/routines/RightCheck.h"

#include "platform/db/dataset/GuardedApply.h"

#include <initializer_list>

namespace routines {

// HoldsRight; otherwise NoRightText() is shown (captioned with the
// application's title) and the answer is false.
bool CheckRight(std::initializer_list<UserRight> rights);

// The box of a routine's failed write. NoRightText() is shown as CheckRight
// shows it, any other text in the "Ошибка" box, a refusal without a text
// not at all. Whether it was written.
bool ShowWriteError(const platform::db::ApplyResult &result);

} // namespace routines
