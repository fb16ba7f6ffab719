#include "core/TDatamod.h"

#include "core/ProgramFolder.h"
#include "core/qelCommon.h"

#include "platform/ui/Messages.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

TDatamod *Datamod = nullptr;

namespace {

const QString sPassword = QStringLiteral("Password");
const QString sDbPcName = QStringLiteral("DB_PCName");
const QString sProtocol = QStringLiteral("Protocol");
const QString sBackupPath = QStringLiteral("BACKUP_Path");
const QString sStatMain = QStringLiteral("STAT_MAIN");
const QString sStatTab = QStringLiteral("STAT_TAB");
const QString sPattern = QStringLiteral("PATTERN");
const QString sVellorStart = QStringLiteral("VELLOR_START");
const QString sMyHospital = QStringLiteral("MY_HOSPITAL");

} // namespace

TDatamod::TDatamod(const QString &programFolder, QObject *parent)
    : QObject(parent),
      m_statIni(FileInFolder(programFolder, kWorkstationSettingsFile)),
      m_vexaIni(FileInFolder(programFolder, kConnectionSettingsFile)),
      m_key(ScramblerKey::fromEnvironment(&m_keyMalformed))
{
    setObjectName(QStringLiteral("Datamod"));
    // Both may hold passwords: readable by this account alone.
    m_vexaIni.SetOwnerOnly(true);
    m_statIni.SetOwnerOnlyWhen(QStringLiteral("ADMIN"), QStringLiteral("DEFAULT_DB_PASSWORD"));
    if (m_keyMalformed)
        qWarning("VELLOR_SCRAMBLE_KEY is not \"start,multiplier,addend\"; "
                 "the default key is used");
    Datamod = this;
    // The module's declared components exist from its creation on; the
    // books come first, since lookups of the shared datasets name them.
    createReferenceComponents();
    createSharedComponents();
    AttachDatasetEvents();
    DataModuleCreate();
}

TDatamod::TDatamod(QObject *parent) : TDatamod(ProgramFolder(), parent) {}

void TDatamod::DataModuleCreate()
{
    PatternPatientId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_PATIENT_ID"), 0);
    PatternVisitId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_VISIT_ID"), 0);
    PatternHandleId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_HANDLE_ID"), 0);
    ListPatients = m_statIni.ReadBool(sVellorStart, QStringLiteral("LIST_PATIENTS"), true);
    CurrentFind = m_statIni.ReadInteger(sVellorStart, QStringLiteral("CURRENT_FIND"), 0);

    BackupPathMain.clear();
    BackupPathTab.clear();
    ServerName.clear();
    AdminPassword.clear();
    MainDatabasePath.clear();
    TabDatabasePath.clear();

    m_startupSettingsFound = LoadConnectionSettings(
        m_startup.backupPathMain, m_startup.backupPathTab, m_startup.serverName,
        m_startup.protocol, m_startup.adminPassword, m_startup.mainDatabasePath,
        m_startup.tabDatabasePath);
    // Without Vexa.INI the program starts unconnected, with database
    // administration to set the connection up.
    if (!m_startupSettingsFound)
        return;
    QString errorText;
    ConnectDatabases(m_startup.backupPathMain, m_startup.backupPathTab, m_startup.serverName,
                     m_startup.protocol, m_startup.adminPassword, m_startup.mainDatabasePath,
                     m_startup.tabDatabasePath, errorText, true);
    if (errorText.isEmpty())
        return;
    LastConnectionError = errorText;
    platform::ui::messages().show(platform::ui::Message{platform::ui::kErrorCaption, errorText,
                                                        platform::ui::MessageIcon::Error});
    // The main window's connected flag starts false and stays so.
    StartupSucceeded = false;
    DisconnectDatabases();
}

TDatamod::~TDatamod()
{
    // No trigger statement here: only DisconnectDatabases switches it back.
    SQLConnection1.disconnect();
    SQLConnectF1Tables.disconnect();
    for (platform::db::ClientDataSet *ds :
         {PatternVisits, PatternDiseases, PatternServices, PatternDDCards, PatternExamCards})
        if (ds)
            ds->Close();
    auto check = [this](bool ok) {
        if (!ok)
            qWarning().noquote() << m_statIni.fileName() << m_statIni.lastError();
        return ok;
    };
    check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_PATIENT_ID"), PatternPatientId))
        && check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_VISIT_ID"), PatternVisitId))
        && check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_HANDLE_ID"), PatternHandleId));
    if (CurrentLpuSetByConnection) {
        check(m_statIni.WriteString(sMyHospital, QStringLiteral("NAME_HOSPITAL"), CurrentLpuFullName))
            && check(m_statIni.WriteString(sMyHospital, QStringLiteral("KOD_HOSPITAL"),
                                           QString::number(CurrentLpuCode)));
    }
    if (Datamod == this)
        Datamod = nullptr;
}

QString DatabaseUserName(const platform::text::IniFile &vexa, const QString &section)
{
    const QString name = vexa.ReadString(section, QStringLiteral("User_Name"), QString()).trimmed();
    return name.isEmpty() ? kLegacyDatabaseUser : name;
}

bool IsPlainDatabaseUserName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return re.match(name).hasMatch();
}

bool TDatamod::LoadConnectionSettings(QString &backupPathMain, QString &backupPathTab,
                                      QString &serverName, QString &protocol,
                                      QString &adminPassword, QString &mainDatabasePath,
                                      QString &tabDatabasePath)
{
    if (!QFileInfo(m_vexaIni.fileName()).isFile())
        return false;
    const QString empty;
    adminPassword = DeobfuscateSetting(m_vexaIni.ReadString(sPassword, sPassword, empty), m_key);
    FundServicePassword =
        DeobfuscateSetting(m_vexaIni.ReadString(sPassword, QStringLiteral("PSW"), empty), m_key);
    FundServiceUser = m_vexaIni.ReadString(sPassword, QStringLiteral("USER"), empty);
    FundServiceAddress = m_vexaIni.ReadString(sPassword, QStringLiteral("TFOMS_Path"),
                                              kDefaultFundServiceAddress);
    serverName = m_vexaIni.ReadString(sDbPcName, sDbPcName, kDefaultServerName);
    protocol = QStringLiteral("TCP");
    backupPathMain = m_vexaIni.ReadString(sBackupPath, QStringLiteral("DB_BACKUP_Path_MAIN"), empty);
    backupPathTab = m_vexaIni.ReadString(sBackupPath, QStringLiteral("DB_BACKUP_Path_TAB"), empty);
    mainDatabasePath = m_vexaIni.ReadString(sStatMain, QStringLiteral("Database"), empty);
    tabDatabasePath = m_vexaIni.ReadString(sStatTab, QStringLiteral("Database"), empty);
    DatabaseUser = DatabaseUserName(m_vexaIni, sStatMain);
    return true;
}

bool WriteConnectionSettings(platform::text::IniFile &vexa, const ScramblerKey &key, const VexaSettings &s,
                             QString &error)
{
    error.clear();
    bool okAdmin = false;
    bool okFund = false;
    const QString scrambledAdmin = ObfuscateSetting(s.adminPassword, key, &okAdmin);
    const QString scrambledFund = ObfuscateSetting(s.fundPassword, key, &okFund);
    if (!okAdmin || !okFund) {
        error = QStringLiteral("Пароль содержит символ, которого нет в кодировке Windows-1251");
        return false;
    }
    const auto write = [&](const QString &section, const QString &name, const QString &value) {
        if (vexa.WriteString(section, name, value))
            return true;
        error = vexa.lastError();
        return false;
    };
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
    return writeConnectionSection(sStatMain, s.mainDatabasePath)
        && writeConnectionSection(sStatTab, s.tabDatabasePath);
}

bool TDatamod::SaveConnectionSettings(const QString &mainDatabasePath,
                                      const QString &tabDatabasePath,
                                      const QString &backupPathMain,
                                      const QString &backupPathTab,
                                      const QString &serverName, const QString & /*protocol*/,
                                      const QString &adminPassword,
                                      const QString &fundPassword,
                                      const QString &fundUser,
                                      const QString &fundAddress)
{
    const VexaSettings settings{mainDatabasePath, tabDatabasePath, backupPathMain, backupPathTab, serverName,
                                DatabaseUser,     adminPassword,   fundPassword,   fundUser,      fundAddress};
    const bool ok = WriteConnectionSettings(m_vexaIni, m_key, settings, m_lastSettingsError);
    if (ok) {
        FundServicePassword = fundPassword;
        FundServiceUser = fundUser;
        FundServiceAddress = fundAddress;
    }
    return ok;
}
