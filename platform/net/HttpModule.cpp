// The network module: built apart and loaded by httpGet at its first call.
#include "platform/net/HttpModule.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

// Makes an asynchronous request blocking: a local event loop runs until the reply finishes, and
// `answer` is filled in place.
extern "C" Q_DECL_EXPORT void vellor_http_get(const QUrl &url, int timeoutMs, qint64 maxBytes,
                                              platform::net::HttpAnswer &answer)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        answer.body += reply->readAll();
        if (answer.body.size() > maxBytes) {
            // Set before abort(), which brings on finished and so ends the loop; the flag also
            // stops the read after it.
            answer.tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout starts again as bytes arrive; this timer bounds the whole wait.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(timeoutMs);
    // A reply already finished will not signal again, and the loop would never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answer.tooLarge)
        answer.body += reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        answer.failed = true;
        answer.error = reply->errorString();
    }
    reply->deleteLater();
}
