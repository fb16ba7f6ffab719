// The login of the first connection: the data module asks it, admin/ sets it.
#pragma once

#include "core/Registry.h"

class TDatamod;

namespace links {
// The login dialog of the connection's start (false: start-up stops).
inline constexpr WindowLink<bool(TDatamod &)> LoginProcedure{"LoginProcedure"};
} // namespace links
