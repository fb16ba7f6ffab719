#include "updater/UpdaterSettings.h"

#include "core/ProgramFolder.h"
#include "core/Scrambler.h"
#include "core/TDatamod.h"
#include "platform/text/IniFile.h"

namespace updater {

UpdaterConnections ReadUpdaterConnections(const QString &programFolder)
{
    const platform::text::IniFile vexa(FileInFolder(programFolder, kConnectionSettingsFile));
    const QString password = DeobfuscateSetting(
        vexa.ReadString(QStringLiteral("Password"), QStringLiteral("Password"), QString()), ScramblerKey::fromEnvironment());
    const QString server = vexa.ReadString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), kDefaultServerName);

    UpdaterConnections c;
    for (platform::db::ConnectionParams *p : {&c.main, &c.tab}) {
        p->server = server.trimmed();
        p->password = password;
    }
    // The owner account of the databases (an owner may change its
    // database's structure); SYSDBA for an old file without the key.
    c.main.user = DatabaseUserName(vexa, QStringLiteral("STAT_MAIN"));
    c.tab.user = DatabaseUserName(vexa, QStringLiteral("STAT_TAB"));
    c.main.database = vexa.ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), QString());
    c.tab.database = vexa.ReadString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), QString());
    return c;
}

} // namespace updater
