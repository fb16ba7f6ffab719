/*
 * Works on the windows of an X display directly through Xlib: asks one to close, blackens several,
 * and measures what one shows. Each function opens its own connection and closes it before
 * returning. The two that touch pixels also replace the process-wide Xlib error handler for their
 * duration, so they must not run at the same time on different threads.
 */
#include "app/tests/XWindows.h"

#include <QSet>

// Xlib's macros (None, Bool, Status …) stay in this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace app_testing {

// True means only that the request was sent; the program may still refuse or ask first.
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
    // With no event mask the event goes to the client that created the window.
    const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);  // sends what is queued
    return sent;
}

namespace {
// A window that went away between the look-up and the grab is an answer,
// not a reason for Xlib to end the test.
int ignoreError(Display *, XErrorEvent *) { return 0; }
} // namespace

bool blackenWindows(const QString &display, const QStringList &windowIds)
{
    Display *d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return false;
    const auto previous = XSetErrorHandler(ignoreError);
    for (const QString &id : windowIds) {
        const Window w = Window(id.toULong());
        // Only the background changes, so the black stays until the program paints over it.
        XSetWindowBackground(d, w, BlackPixel(d, DefaultScreen(d)));
        XClearWindow(d, w);
    }
    // Waits for late errors while they are still ignored; Xlib's default handler would end the
    // process.
    XSync(d, False);
    XCloseDisplay(d);
    XSetErrorHandler(previous);
    return true;
}

WindowPixels windowPixels(const QString &display, const QString &windowId)
{
    WindowPixels out;
    Display *d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return out;
    const auto previous = XSetErrorHandler(ignoreError);
    const Window w = Window(windowId.toULong());
    XWindowAttributes a{};
    // XGetImage fails on a window that is not viewable.
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 0 && a.height > 0) {
        if (XImage *image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            out.shown = true;
            out.width = a.width;
            out.height = a.height;
            QSet<unsigned long> seen;
            qint64 black = 0;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                    if (p == 0)
                        ++black;
                    // Counting stops at 1000 different colours.
                    if (seen.size() < 1000)
                        seen.insert(p);
                }
            out.colours = int(seen.size());
            out.blackShare = double(black) / (double(a.width) * a.height);
            XDestroyImage(image);
        }
    }
    XSync(d, False);
    XCloseDisplay(d);
    XSetErrorHandler(previous);
    return out;
}

} // namespace app_testing
