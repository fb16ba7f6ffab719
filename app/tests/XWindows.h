// What a window manager would send, for tests on a bare virtual display.
#pragma once

#include <QString>

namespace app_testing {

// Asks a window to close the way a window manager's close button does (the
// WM_DELETE_WINDOW message), without giving it the focus. False when the
// display cannot be reached.
bool askWindowToClose(const QString &display, const QString &windowId);

} // namespace app_testing
