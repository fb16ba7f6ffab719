#pragma once
#include <QString>

namespace platform::db {

// What a connection needs; the start-up code fills it from its settings.
struct ConnectionParams {
    QString server;              // host name; empty = embedded engine on a local file
    QString database;            // path of the database file (on the server's side)
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    int lockTimeoutSeconds = 10; // a transaction waits this long for another's row lock

    // "host:path" through the server, the plain path embedded.
    QString connectionString() const
    {
        return server.isEmpty() ? database : server + QLatin1Char(':') + database;
    }
};

} // namespace platform::db
