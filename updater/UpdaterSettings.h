#pragma once
// What Zundel reads from Vexa.INI: the two connections, as the main program
// reads them (an empty DB_PCName is the embedded engine, "LocalHost" only
// when the key is missing), as the account named by User_Name of each
// connection section (SYSDBA when an old file lacks the key).

#include "platform/db/ConnectionParams.h"

namespace updater {

struct UpdaterConnections {
    platform::db::ConnectionParams main; // STAT_MAIN
    platform::db::ConnectionParams tab;  // STAT_TAB
};

UpdaterConnections ReadUpdaterConnections(const QString &programFolder);

} // namespace updater
