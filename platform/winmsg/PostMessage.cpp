/*
 * Turns a handle into a socket name, reads a handle from text and sends one message over a
 * connection of its own. The field order and the stream version have to match those in
 * MessageReceiver::readFrom.
 */
#include "platform/winmsg/PostMessage.h"

#include <QDataStream>
#include <QLocalSocket>

namespace platform::winmsg {

namespace {
// Generous for a local socket; a receiver that is gone fails at once.
constexpr int kTimeoutMs = 3000;
} // namespace

QString socketNameForHandle(quint64 handle)
{
    return QStringLiteral("vellor-winmsg-%1").arg(handle);
}

bool parseHandle(const QString &text, quint64 &handle)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Signs and prefixes stop here, so "+5" and "0x10" fail; a number too large for 64 bits fails
    // in the conversion below. The output handle is written only on success.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const quint64 value = t.toULongLong(&ok);
    if (!ok || value == 0)
        return false;
    handle = value;
    return true;
}

bool postMessage(quint64 handle, quint32 message, quint64 wParam, qint64 lParam)
{
    if (handle == 0)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketNameForHandle(handle));
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    QByteArray packet;
    {
        QDataStream out(&packet, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << message << wParam << lParam;
    }
    if (socket.write(packet) != packet.size())
        return false;
    // One wait may cover only part of the packet, so it is repeated until nothing is left; the
    // time limit applies to each wait, not to the whole.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kTimeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kTimeoutMs);
    return true;
}

} // namespace platform::winmsg
