// Questions the messages facade has no short form for.
#pragma once

#include "platform/ui/Messages.h"

namespace platform::ui::kit {

// OK / Cancel with the question icon and caption; true on OK.
bool askOkCancel(const QString &text, MessageButton defaultButton);

} // namespace platform::ui::kit
