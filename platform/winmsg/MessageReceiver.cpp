/*
 * Opens a local socket server named from a numeric handle and reads fixed-size packets from its
 * clients. A new connection goes through acceptConnections to readFrom, which stores the message
 * and then emits the signal. Connections are taken up by the event loop, so a receiver whose loop
 * doesn't run gets nothing.
 */
#include "platform/winmsg/MessageReceiver.h"

#include "platform/winmsg/PostMessage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace platform::winmsg {

namespace {
// message (4) + word parameter (8) + long parameter (8)
constexpr int kPacketSize = 20;
} // namespace

MessageReceiver::MessageReceiver(QObject *parent) : QObject(parent) {}

MessageReceiver::~MessageReceiver()
{
    if (server_)
        server_->close();
}

bool MessageReceiver::listen()
{
    // Process id and a running number keep handles of parallel callers apart.
    static quint32 counter = 0;
    const quint64 pid = quint64(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For process 1234 the first candidate is 123400001. The counter part stays below 100000,
        // so it can't run into the range of the next process id.
        const quint64 candidate = pid * 100000 + (++counter % 100000);
        // listen(candidate) removes a socket of the same name, so a live receiver has to be
        // detected first or it would lose its name.
        QLocalSocket probe;
        probe.connectToServer(socketNameForHandle(candidate));
        if (probe.waitForConnected(100)) {
            probe.disconnectFromServer();
            continue; // someone else listens there
        }
        if (listen(candidate))
            return true;
    }
    return false;
}

// An earlier server is closed first, so its handle stops working even when the new one can't be
// opened; handle() is then 0. Messages already received are kept.
bool MessageReceiver::listen(quint64 handle)
{
    if (server_) {
        server_->close();
        delete server_;
    }
    server_ = new QLocalServer(this);
    const QString name = socketNameForHandle(handle);
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        error_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        handle_ = 0;
        return false;
    }
    handle_ = handle;
    error_.clear();
    connect(server_, &QLocalServer::newConnection, this, &MessageReceiver::acceptConnections);
    return true;
}

void MessageReceiver::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Whole packets may still be buffered when the sender leaves. The socket is emitting
            // this signal, so its deletion is put off to the event loop.
            readFrom(socket);
            socket->deleteLater();
        });
        // Read each sender's message before accepting the next one, so that
        // messages arrive in the order they were posted.
        while (socket->bytesAvailable() < kPacketSize && socket->state() == QLocalSocket::ConnectedState
               && socket->waitForReadyRead(1000)) {
        }
        readFrom(socket);
    }
}

void MessageReceiver::readFrom(QLocalSocket *socket)
{
    // An incomplete packet stays in the socket's buffer until the rest comes; 45 buffered bytes
    // give two messages and leave 5.
    while (socket->bytesAvailable() >= kPacketSize) {
        const QByteArray packet = socket->read(kPacketSize);
        QDataStream in(packet);
        in.setVersion(QDataStream::Qt_6_0);
        ReceivedMessage m;
        in >> m.message >> m.wParam >> m.lParam;
        messages_.append(m);
        emit messageReceived(m.message, m.wParam, m.lParam);
    }
}

} // namespace platform::winmsg
