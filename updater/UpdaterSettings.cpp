#include "updater/UpdaterSettings.h"

#include "core/ConnectionSettings.h"
#include "core/ProgramFolder.h"
#include "platform/text/IniFile.h"

namespace updater {

UpdaterConnections ReadUpdaterConnections(const QString &programFolder)
{
    const VexaSettings s = ReadConnectionSettings(
        platform::text::IniFile(FileInFolder(programFolder, kConnectionSettingsFile)), ScramblerKey::fromEnvironment());

    UpdaterConnections c;
    for (platform::db::ConnectionParams *p : {&c.main, &c.tab}) {
        p->server = s.serverName.trimmed();
        p->password = s.adminPassword;
    }
    // The owner account of the databases (an owner may change its
    // database's structure), each section's own; SYSDBA for an old file
    // without the key.
    c.main.user = s.databaseUser;
    c.tab.user = s.tabDatabaseUser;
    c.main.database = s.mainDatabasePath;
    c.tab.database = s.tabDatabasePath;
    return c;
}

} // namespace updater
