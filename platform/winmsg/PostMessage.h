#pragma once
// Posting a window message to another program. The receiving program gives
// out a decimal "handle" (as a Windows caller gave its window handle on the
// command line) and listens on the local socket named from it; the message
// number, the word parameter and the long parameter go over that socket.

#include <QString>
#include <QtGlobal>

namespace platform::winmsg {

// The local socket name that belongs to a handle.
QString socketNameForHandle(quint64 handle);

// Sends one message to the window behind `handle`. False when the handle is
// 0, nobody listens for it or the message could not be written; like
// PostMessage it never waits for the receiver to handle the message.
bool postMessage(quint64 handle, quint32 message, quint64 wParam, qint64 lParam);

// Parses a decimal handle as given on a command line; false for anything
// that is not a positive decimal number.
bool parseHandle(const QString &text, quint64 &handle);

} // namespace platform::winmsg
