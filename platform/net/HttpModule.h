#pragma once
// What the network module exports: one C entry, looked up by name.

#include "platform/net/HttpGet.h"

namespace platform::net {

using HttpGetFunction = void (*)(const QUrl &url, int timeoutMs, qint64 maxBytes, HttpAnswer &answer);
inline constexpr const char *kHttpGetSymbol = "vellor_http_get";

} // namespace platform::net
