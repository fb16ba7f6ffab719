#pragma once
// The serial module as the program loads it (tests point it elsewhere).

#include "platform/module/Module.h"

namespace platform::serial {

module::Module &serialModule();

} // namespace platform::serial
