#pragma once
// An HTTP GET for the few windows that ask a web service. Qt's network
// library and what it pulls in (Kerberos, the proxy finder, …) live in a
// module loaded at the first request, so no start of the program pays for
// loading them.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform::net {

struct HttpAnswer {
    QByteArray body;
    bool failed = false;    // no answer, or an error answer: see error
    bool tooLarge = false;  // the answer passed maxBytes and was cut off
    QString error;
};

// Waits for the answer (user input left out) up to timeoutMs.
HttpAnswer httpGet(const QUrl &url, int timeoutMs, qint64 maxBytes);

} // namespace platform::net
