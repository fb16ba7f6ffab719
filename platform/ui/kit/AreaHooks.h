// Hooks on an area of a window: a field together with the widgets inside it
// (a date box's edit, a grid's cell editor), or the whole window. An area's
// key hook sees a key before the widget it was pressed in and before that
// widget's own hooks (Keys.h, CodedField), so a window-wide key (F5 from any
// field) and a field's keys, whichever inner widget has the focus, both hold.
#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace platform::ui::kit {

// `widget`: the one the key was pressed in (the area or a widget inside it).
using AreaKeyHook = std::function<bool(QWidget *widget, const QKeyEvent &key)>;

// Each key pressed in `area` or in a widget inside it (of the same window).
// The areas around the widget are asked from the innermost out, each
// area's hooks in the order given, until one takes the key (answers true).
void onKeyInArea(QWidget *area, AreaKeyHook hook);

// The focus leaving `area` (the area or a widget inside it) for a widget
// outside it; another window or a pop-up coming up is no leaving. `widget`:
// the one that had the focus.
void onAreaLeft(QWidget *area, std::function<void(QWidget *widget)> hook);

// `widget` shown or hidden by its own showing or hiding (not its window's).
void onShownOrHidden(QWidget *widget, std::function<void()> hook);

} // namespace platform::ui::kit
