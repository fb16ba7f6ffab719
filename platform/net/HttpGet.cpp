#include "platform/net/HttpGet.h"
#include "platform/net/HttpModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace platform::net {

namespace {

HttpGetFunction loadModule(QString &error)
{
    static HttpGetFunction function = nullptr;
    static QString loadError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Beside the program first; the build's own copy serves the tests,
        // which run from other folders.
        for (const QString &path : {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VELLOR_HTTP_MODULE_NAME)),
                                    QStringLiteral(VELLOR_HTTP_MODULE_PATH)}) {
            QLibrary module(path);
            if (!module.load()) {
                loadError = module.errorString();
                continue;
            }
            function = reinterpret_cast<HttpGetFunction>(module.resolve(kHttpGetSymbol));
            if (function)
                break;
            loadError = module.errorString();
        }
    }
    error = loadError;
    return function;
}

} // namespace

HttpAnswer httpGet(const QUrl &url, int timeoutMs, qint64 maxBytes)
{
    QString error;
    const HttpGetFunction get = loadModule(error);
    HttpAnswer answer;
    if (!get) {
        answer.failed = true;
        answer.error = QStringLiteral("не загружен модуль сети (") + error + QLatin1Char(')');
        return answer;
    }
    get(url, timeoutMs, maxBytes, answer);
    return answer;
}

} // namespace platform::net
