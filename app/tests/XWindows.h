// What a window manager would send, for tests on a bare virtual display.
#pragma once

#include <QString>
#include <QStringList>

namespace app_testing {

// Asks a window to close the way a window manager's close button does (the
// WM_DELETE_WINDOW message), without giving it the focus. False when the
// display cannot be reached.
bool askWindowToClose(const QString &display, const QString &windowId);

// Paints the windows black on the screen, behind their program's back (it
// still holds them painted): a window shown over them afterwards and never
// painted by the program then stays black, not a copy of what was under it.
bool blackenWindows(const QString &display, const QStringList &windowIds);

// What a shown window has on the screen: its size, how many different
// colours its pixels have and the share of black ones. `shown` is false when
// the window is not viewable or the display cannot be reached.
struct WindowPixels
{
    bool shown = false;
    int width = 0, height = 0;
    int colours = 0;
    double blackShare = 0;
};
WindowPixels windowPixels(const QString &display, const QString &windowId);

} // namespace app_testing
