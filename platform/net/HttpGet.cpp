/*
 * Passes a GET to the network module through one static loader; when the entry cannot be had, the
 * answer comes back failed with the loader's error text.
 */
#include "platform/net/HttpGet.h"
#include "platform/net/HttpModule.h"

#include "platform/module/Module.h"

namespace platform::net {

HttpAnswer httpGet(const QUrl &url, int timeoutMs, qint64 maxBytes)
{
    static module::Module network("сети", VELLOR_HTTP_MODULE_NAME, VELLOR_HTTP_MODULE_PATH);
    const auto get = network.entry<HttpGetFunction>(kHttpGetSymbol);
    HttpAnswer answer;
    if (!get) {
        answer.failed = true;
        answer.error = network.error();
        return answer;
    }
    get(url, timeoutMs, maxBytes, answer);
    return answer;
}

} // namespace platform::net
