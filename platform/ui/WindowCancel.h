// A window's own cancel button (the command that drops what the window
// edits) and the wait of a field checked on leaving: the focus going from
// the field to that button is no leaving yet. Pressed, the button drops the
// entry and the field is not checked; left for another control of the
// window instead, the field's leaving runs then. Any other button, whatever
// its caption (a panel's "Отменить"), is left to as to a field.
#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace platform::ui {

// Names the button as its window's own cancel command.
QAbstractButton *markWindowCancel(QAbstractButton *button);

// The window's own cancel: the button its window named so, or the reject
// button of a button box; null for any other widget.
QAbstractButton *windowCancel(QWidget *widget);

// What waits at the button besides the leaving.
struct CancelWaitHooks
{
    // Run when the button is pressed (what the field holds is dropped).
    std::function<void()> pressed;
    // While true, the focus leaving the button goes to a picker or check
    // still running: it is no leaving, the wait goes on.
    std::function<bool()> busy;
};

// The focus gone from `field` to `to`. When `to` is `field`'s window's own
// cancel, true: the field's leaving waits, and `leave` runs only should the
// focus go on from the button to another control of the window without the
// button being pressed; entering the field again ends the wait. A field has
// one wait of each `kind` (a date box's own, its window's check of it).
bool waitAtWindowCancel(QWidget *field, QWidget *to, const char *kind, std::function<void()> leave,
                        CancelWaitHooks hooks = {});

} // namespace platform::ui
