// Every window of the program opens within the available area of its
// screen (the desktop less the panels): one filter on the application trims
// a window larger than the area, down to the area and below the minimum its
// layout asks for if need be, and moves a window the program placed partly
// outside it back in. Windows placed by Qt or the window manager (a dialog
// centred over its owner) are only trimmed: those keep them inside.
#pragma once

class QWidget;

namespace platform::ui {

// Installs the filter on the application, once.
void keepWindowsOnScreen();

// The same for one window about to be shown.
void fitToScreen(QWidget *window);

} // namespace platform::ui
