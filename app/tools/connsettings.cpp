// vellor-connsettings FOLDER MAIN_DB TAB_DB [SERVER]
// Writes FOLDER/Vexa.INI for a workstation as database administration
// writes it (mode 0600): both databases, backups into FOLDER, the embedded
// engine when no server is given. The account is VELLOR_DB_USER (default
// VELLOR), its password VELLOR_DB_PASSWORD, stored obfuscated.
#include "core/ConnectionSettings.h"
#include "platform/text/IniFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5) {
        std::fprintf(stderr, "usage: vellor-connsettings FOLDER MAIN_DB TAB_DB [SERVER]\n");
        return 2;
    }
    const QString folder = args.at(1);
    VexaSettings s;
    s.mainDatabasePath = args.at(2);
    s.tabDatabasePath = args.at(3);
    // The backup settings are read as folders with the file name appended
    // (the registries) or cut at their last separator (full.dbf): both need
    // the trailing separator.
    const QString backupFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    s.backupPathMain = backupFolder;
    s.backupPathTab = backupFolder;
    s.serverName = args.size() == 5 ? args.at(4) : QString();
    s.databaseUser = qEnvironmentVariable("VELLOR_DB_USER", QStringLiteral("VELLOR")).trimmed().toUpper();
    s.adminPassword = qEnvironmentVariable("VELLOR_DB_PASSWORD");
    s.fundAddress = kDefaultFundServiceAddress;
    if (!IsPlainDatabaseUserName(s.databaseUser)) {
        std::fprintf(stderr, "vellor-connsettings: %s is no database user name\n", qPrintable(s.databaseUser));
        return 2;
    }
    platform::text::IniFile vexa(QDir(folder).filePath(kConnectionSettingsFile));
    vexa.SetOwnerOnly(true);
    QString error;
    if (!WriteConnectionSettings(vexa, ScramblerKey::fromEnvironment(), s, error)) {
        std::fprintf(stderr, "vellor-connsettings: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
