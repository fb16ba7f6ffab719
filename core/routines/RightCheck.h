// A writing command checks its right again when it runs, not only when its
// button was enabled: a command reached any other way (a key, a routine
// called by another window, a right withdrawn meanwhile) is refused with the
// program's message for a missing right. Windowless: a routine returns the
// text; windows show it with core/RightBoxes.h.
#pragma once

#include "core/TUserInfo.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/ui/MessageTypes.h"

#include <QString>

#include <initializer_list>
#include <optional>

namespace routines {

using UserRight = bool TUserInfo::*;

// "Недостаточно прав"
const QString &NoRightText();

// Whether the current user holds any of `rights` now.
bool HoldsRight(std::initializer_list<UserRight> rights);

// The box of a missing right: NoRightText() captioned with the
// application's title.
platform::ui::Message NoRightBox();
// The box of a routine's failed write: NoRightText() as NoRightBox, any
// other text in the "Ошибка" box; none when it was written or refused
// without a text.
std::optional<platform::ui::Message> WriteErrorBox(const platform::db::ApplyResult &result);

} // namespace routines
