/*
 * Carries the connection settings between an INI file and a VexaSettings value. Reading supplies
 * defaults and unscrambles the two passwords with the caller's key; writing scrambles them again
 * and stops at the first entry that fails. Writing also puts a fixed set of driver entries into
 * both database sections, of which reading takes back just the path and the user name.
 */
#include "core/ConnectionSettings.h"

#include <QRegularExpression>

#include <utility>

const QString kConnectionSettingsFile = QStringLiteral("Vexa.INI");
const QString kDefaultFundServiceAddress = QStringLiteral("http://localhost/");
const QString kDefaultServerName = QStringLiteral("LocalHost");
// Stands in for a blank user name on reading and on writing alike.
const QString kLegacyDatabaseUser = QStringLiteral("SYSDBA");

namespace {

const QString sPassword = QStringLiteral("Password");
const QString sDbPcName = QStringLiteral("DB_PCName");
const QString sProtocol = QStringLiteral("Protocol");
const QString sBackupPath = QStringLiteral("BACKUP_Path");
const QString sStatMain = QStringLiteral("STAT_MAIN");
const QString sStatTab = QStringLiteral("STAT_TAB");
const QString sDatabase = QStringLiteral("Database");

} // namespace

QString DatabaseUserName(const platform::text::IniFile &vexa, const QString &section)
{
    // The default is empty and the result trimmed, so a missing entry and one of spaces both reach
    // the fallback below.
    const QString name = vexa.ReadString(section, QStringLiteral("User_Name"), QString()).trimmed();
    return name.isEmpty() ? kLegacyDatabaseUser : name;
}

bool IsPlainDatabaseUserName(const QString &name)
{
    // One Latin letter, then up to 30 letters, digits, _ or $: "ADMIN_2" matches, while "2ADMIN",
    // "A-B" and an empty name do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return re.match(name).hasMatch();
}

VexaSettings ReadConnectionSettings(const platform::text::IniFile &vexa, const ScramblerKey &key)
{
    const QString empty;
    VexaSettings s;
    // The section and the key in it share one name, hence the same constant twice.
    s.adminPassword = DeobfuscateSetting(vexa.ReadString(sPassword, sPassword, empty), key);
    s.fundPassword = DeobfuscateSetting(vexa.ReadString(sPassword, QStringLiteral("PSW"), empty), key);
    s.fundUser = vexa.ReadString(sPassword, QStringLiteral("USER"), empty);
    s.fundAddress = vexa.ReadString(sPassword, QStringLiteral("TFOMS_Path"), kDefaultFundServiceAddress);
    s.serverName = vexa.ReadString(sDbPcName, sDbPcName, kDefaultServerName);
    s.backupPathMain = vexa.ReadString(sBackupPath, QStringLiteral("DB_BACKUP_Path_MAIN"), empty);
    s.backupPathTab = vexa.ReadString(sBackupPath, QStringLiteral("DB_BACKUP_Path_TAB"), empty);
    s.mainDatabasePath = vexa.ReadString(sStatMain, sDatabase, empty);
    s.tabDatabasePath = vexa.ReadString(sStatTab, sDatabase, empty);
    s.databaseUser = DatabaseUserName(vexa, sStatMain);
    s.tabDatabaseUser = DatabaseUserName(vexa, sStatTab);
    return s;
}

bool WriteConnectionSettings(platform::text::IniFile &vexa, const ScramblerKey &key, const VexaSettings &s,
                             QString &error)
{
    error.clear();
    bool okAdmin = false;
    bool okFund = false;
    // Both passwords are scrambled before the first write, so one that cannot be encoded leaves
    // every entry as it was.
    const QString scrambledAdmin = ObfuscateSetting(s.adminPassword, key, &okAdmin);
    const QString scrambledFund = ObfuscateSetting(s.fundPassword, key, &okFund);
    if (!okAdmin || !okFund) {
        error = QStringLiteral("Пароль содержит символ, которого нет в кодировке Windows-1251");
        return false;
    }
    // Keeps the file's error text for the caller; the chains below stop at the first false, so a
    // later write cannot replace it. Entries written before the failure are not rolled back.
    const auto write = [&](const QString &section, const QString &name, const QString &value) {
        if (vexa.WriteString(section, name, value))
            return true;
        error = vexa.lastError();
        return false;
    };
    // The server name is stored in capitals: the default "LocalHost" is read back as "LOCALHOST"
    // after a save.
    if (!write(sPassword, sPassword, scrambledAdmin)
        || !write(sPassword, QStringLiteral("PSW"), scrambledFund)
        || !write(sPassword, QStringLiteral("USER"), s.fundUser)
        || !write(sPassword, QStringLiteral("TFOMS_Path"), s.fundAddress)
        || !write(sDbPcName, sDbPcName, s.serverName.toUpper())
        || !write(sProtocol, sProtocol, QStringLiteral("TCP"))
        || !write(sBackupPath, QStringLiteral("DB_BACKUP_Path_MAIN"), s.backupPathMain)
        || !write(sBackupPath, QStringLiteral("DB_BACKUP_Path_TAB"), s.backupPathTab))
        return false;

    // The connection-parameter sections: the connection loads each whole.
    const QString user = s.databaseUser.trimmed().isEmpty() ? kLegacyDatabaseUser : s.databaseUser.trimmed();
    // The two sections differ in the database path alone and share one user name. Password stays
    // blank here because the scrambled one is kept in the Password section.
    const auto writeConnectionSection = [&](const QString &section, const QString &database) {
        const std::pair<const char *, QString> keys[] = {
            {"Database", database},
            {"DriverName", QStringLiteral("Interbase")},
            {"BlobSize", QStringLiteral("-1")},
            {"CommitRetain", QStringLiteral("False")},
            {"ErrorResourceFile", QString()},
            {"Password", QString()},
            {"RoleName", QStringLiteral("RoleName")},
            {"ServerCharSet", QStringLiteral("WIN1251")},
            {"SQLDialect", QStringLiteral("3")},
            {"Interbase TransIsolation", QStringLiteral("ReadCommited")},
            {"User_Name", user},
            {"WaitOnLocks", QStringLiteral("True")},
        };
        for (const auto &[name, value] : keys)
            if (!write(section, QString::fromLatin1(name), value))
                return false;
        return true;
    };
    // The second section is attempted only once the first is complete.
    return writeConnectionSection(sStatMain, s.mainDatabasePath)
        && writeConnectionSection(sStatTab, s.tabDatabasePath);
}
