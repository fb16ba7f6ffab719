#include "app/tests/XWindows.h"

// Xlib's macros (None, Bool, Status …) stay in this file.
#include <X11/Xlib.h>

namespace app_testing {

bool askWindowToClose(const QString &display, const QString &windowId)
{
    Display *d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(windowId.toULong());
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);  // sends what is queued
    return sent;
}

} // namespace app_testing
