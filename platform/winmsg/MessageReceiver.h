#pragma once
// The receiving side of platform::winmsg::postMessage: a "window handle"
// that other programs can post messages to while this object listens.

#include <QObject>
#include <QVector>

class QLocalServer;
class QLocalSocket;

namespace platform::winmsg {

struct ReceivedMessage {
    quint32 message = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
};

class MessageReceiver : public QObject {
    Q_OBJECT
public:
    explicit MessageReceiver(QObject *parent = nullptr);
    ~MessageReceiver() override;

    // Starts listening under a handle not in use by another receiver of this
    // machine; false (with errorString()) when no socket could be opened.
    bool listen();
    // Listens under the given handle (a stale socket of that name is removed).
    bool listen(quint64 handle);
    quint64 handle() const { return handle_; }
    QString errorString() const { return error_; }

    // Every message received so far, in order of arrival.
    const QVector<ReceivedMessage> &messages() const { return messages_; }

signals:
    void messageReceived(quint32 message, quint64 wParam, qint64 lParam);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);

    QLocalServer *server_ = nullptr;
    quint64 handle_ = 0;
    QString error_;
    QVector<ReceivedMessage> messages_;
};

} // namespace platform::winmsg
