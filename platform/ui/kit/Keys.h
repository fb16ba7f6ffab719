// Small key, mouse and focus hooks on a widget, in place of a window's own
// eventFilter: Enter, a given key, a double click, the focus.
// A hook that answers true has taken the event; the widget never sees it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QTreeWidget;
class QWidget;

namespace platform::ui::kit {

using Hook = std::function<bool()>;

// Return and Enter on the number pad alike.
bool isEnterKey(int key);

// `hook` runs at each press of `key` in `widget` (any modifiers).
void onKey(QWidget *widget, int key, Hook hook);
// `key` pressed alone (no Shift, Ctrl or Alt); asked before onKey's hook.
void onBareKey(QWidget *widget, int key, Hook hook);
// Return or Enter.
void onEnter(QWidget *widget, Hook hook);
// These keys pressed in `from` go to `to` as if pressed there (a grid's
// Enter and Esc that are its window's).
void forwardKeys(QWidget *from, std::initializer_list<int> keys, QWidget *to);
void onDoubleClick(QWidget *widget, Hook hook);
// The focus coming into the widget, or leaving it for any reason (a box
// or another window coming up included) but its own window closing.
void onFocusIn(QWidget *widget, std::function<void()> hook);
void onFocusOut(QWidget *widget, std::function<void()> hook);
// The focus coming into or leaving the widget for another field of its
// window (another window or a pop-up coming up is neither). Unlike the two
// above, these hooks add up: each one given runs, in the order given.
void onFieldEntered(QWidget *widget, std::function<void()> hook);
void onFieldLeft(QWidget *widget, std::function<void()> hook);
// The tool tip asked as it is about to show: it names what the widget
// holds now (a code's doctor or clinic).
void onHint(QWidget *widget, std::function<QString()> hint);

// Delete in a drop-down empties it; `before` runs first (a browsed row
// put into editing).
void clearOnDelete(QComboBox *combo, std::function<void()> before = {});

// Enter in a tree: the current node opens when it has children, else
// `leaf` runs; without a current node nothing happens.
void expandOnEnter(QTreeWidget *tree, std::function<void()> leaf);

// A date box's inner edit starts at its first position with nothing
// selected each time the focus comes in.
void caretToStartOnFocus(QWidget *dateBox);

// `key` pressed on the number pad (its + and - apart from the main
// keyboard's); asked before onBareKey's and onKey's hooks.
void onPadKey(QWidget *widget, int key, Hook hook);
// Every key pressed in the widget, asked before all its other key hooks
// (a window that sees each key before its controls).
void onAnyKey(QWidget *widget, std::function<bool(int key)> hook);
// The focus leaving the widget by the user's own move (Tab, a click, a
// shortcut): not the program moving it, nor another window or a pop-up
// coming up. These hooks add up, as onFieldLeft's do.
void onLeftByUser(QWidget *widget, std::function<void()> hook);
// The widget hidden (a date box's calendar closing).
void onHidden(QWidget *widget, std::function<void()> hook);

// A window's destructor calls it first: the hooks on the window and every
// widget in it end, and so do the application's signals it follows. Qt's
// own part of the window, destroyed after the window's class, still hides
// it and moves the focus, and the hooks would run on what is gone.
void dropHooks(QWidget *window);

} // namespace platform::ui::kit
