// A control shown to a user who may only look.
#pragma once

class QWidget;

namespace platform::ui::kit {

// Leaves the control readable and focusable but lets no click, wheel or key
// change it; Tab, Enter, Esc and F3 still go through. A text box simply
// becomes read-only. A date box or list is guarded in its inner edit and
// pop-up too.
void lookOnly(QWidget *control);

} // namespace platform::ui::kit
