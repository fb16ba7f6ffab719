/*
 * Builds the shared data module, brings up its first connection and keeps its settings in two INI
 * files. Construction publishes the module through the global pointer, creates the components,
 * attaches their events, then reads the workstation values and tries to connect. The values read
 * from the connection file pass through m_startup into the connection routine, and a failed
 * attempt ends in a message and a disconnect. Destruction runs the other way: statements,
 * connections and datasets are released before the workstation values are written back.
 */
#include "core/TDatamod.h"

#include "core/ProgramFolder.h"
#include "core/qelCommon.h"


#include <QDebug>
#include <QFileInfo>

// A namespace-scope const is local to its file by default; the extern declarations in the included
// header are what let other files link to these two.
const QString kWorkstationSettingsFile = QStringLiteral("StatVellor.INI");
const QString kDefaultHospitalName = QStringLiteral("Главное ЛПУ");

TDatamod *Datamod = nullptr;

namespace {

const QString sPattern = QStringLiteral("PATTERN");
const QString sVellorStart = QStringLiteral("VELLOR_START");
const QString sMyHospital = QStringLiteral("MY_HOSPITAL");

} // namespace

// Members initialise in the header's declaration order, not in the order of this list.
// m_keyMalformed must stay declared before m_key: its own initialiser sets it to false, and would
// otherwise wipe the result fromEnvironment has just stored in it.
TDatamod::TDatamod(const QString &programFolder, platform::ui::ShowBox showBox, QObject *parent)
    : QObject(parent),
      m_statIni(FileInFolder(programFolder, kWorkstationSettingsFile)),
      m_vexaIni(FileInFolder(programFolder, kConnectionSettingsFile)),
      m_key(ScramblerKey::fromEnvironment(&m_keyMalformed)),
      m_showBox(std::move(showBox))
{
    setObjectName(QStringLiteral("Datamod"));
    // Both may hold passwords: readable by this account alone.
    m_vexaIni.SetOwnerOnly(true);
    m_statIni.SetOwnerOnlyWhen(QStringLiteral("ADMIN"), QStringLiteral("DEFAULT_DB_PASSWORD"));
    if (m_keyMalformed)
        qWarning("VELLOR_SCRAMBLE_KEY is not \"start,multiplier,addend\"; "
                 "the default key is used");
    // Set before the components are built and the first connection runs, so code reached from
    // those steps can already use the global.
    Datamod = this;
    // The module's declared components exist from its creation on; the
    // books come first, since lookups of the shared datasets name them.
    createReferenceComponents();
    createSharedComponents();
    // Must precede DataModuleCreate, which may open datasets while connecting; handlers attached
    // later would miss those events.
    AttachDatasetEvents();
    DataModuleCreate();
}

TDatamod::TDatamod(platform::ui::ShowBox showBox, QObject *parent)
    : TDatamod(ProgramFolder(), std::move(showBox), parent)
{
}

void TDatamod::Speak(const platform::ui::Message &message) const
{
    if (m_showBox)
        m_showBox(message);
    else
        qWarning().noquote() << message.caption << ':' << message.text;
}

void TDatamod::DataModuleCreate()
{
    PatternPatientId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_PATIENT_ID"), 0);
    PatternVisitId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_VISIT_ID"), 0);
    PatternHandleId = m_statIni.ReadInteger(sPattern, QStringLiteral("PATTERN_HANDLE_ID"), 0);
    ListPatients = m_statIni.ReadBool(sVellorStart, QStringLiteral("LIST_PATIENTS"), true);
    CurrentFind = m_statIni.ReadInteger(sVellorStart, QStringLiteral("CURRENT_FIND"), 0);

    // The file's values go into m_startup, not here, so these stay empty in a run that finds no
    // Vexa.INI.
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
    // The return value is not used: an empty errorText alone counts as success.
    if (errorText.isEmpty())
        return;
    LastConnectionError = errorText;
    // This box appears while the constructor is still running, so showBox must not rely on the
    // caller already holding the new module.
    Speak(platform::ui::Message{platform::ui::kErrorCaption, errorText,
                                                        platform::ui::MessageIcon::Error});
    // The main window's connected flag starts false and stays so.
    StartupSucceeded = false;
    DisconnectDatabases();
}

// The prepared statements go first because they belong to a connection that is about to close. The
// remaining cleanup is done here too, since the members are destroyed before QObject deletes the
// child datasets.
TDatamod::~TDatamod()
{
    // No trigger statement here: only DisconnectDatabases switches it back.
    m_visitsRead.reset();
    m_factsRead.reset();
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
    // The && chain stops at the first failed write: if the patient id fails, the visit and handle
    // ids are not attempted and one warning is logged.
    check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_PATIENT_ID"), PatternPatientId))
        && check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_VISIT_ID"), PatternVisitId))
        && check(m_statIni.WriteInteger(sPattern, QStringLiteral("PATTERN_HANDLE_ID"), PatternHandleId));
    if (CurrentLpuSetByConnection) {
        check(m_statIni.WriteString(sMyHospital, QStringLiteral("NAME_HOSPITAL"), CurrentLpuFullName))
            && check(m_statIni.WriteString(sMyHospital, QStringLiteral("KOD_HOSPITAL"),
                                           QString::number(CurrentLpuCode)));
    }
    // If another module has since taken over the global, destroying this one leaves that pointer
    // alone.
    if (Datamod == this)
        Datamod = nullptr;
}

bool TDatamod::LoadConnectionSettings(QString &backupPathMain, QString &backupPathTab,
                                      QString &serverName, QString &protocol,
                                      QString &adminPassword, QString &mainDatabasePath,
                                      QString &tabDatabasePath)
{
    // Tested before anything is assigned, so a false return leaves the outputs and the module's
    // fields as they were. A folder of that name also counts as absent.
    if (!QFileInfo(m_vexaIni.fileName()).isFile())
        return false;
    const VexaSettings s = ReadConnectionSettings(m_vexaIni, m_key);
    adminPassword = s.adminPassword;
    FundServicePassword = s.fundPassword;
    FundServiceUser = s.fundUser;
    FundServiceAddress = s.fundAddress;
    serverName = s.serverName;
    protocol = QStringLiteral("TCP");
    backupPathMain = s.backupPathMain;
    backupPathTab = s.backupPathTab;
    mainDatabasePath = s.mainDatabasePath;
    tabDatabasePath = s.tabDatabasePath;
    // Not among the outputs: the account is kept in the module, and SaveConnectionSettings writes
    // it back from there.
    DatabaseUser = s.databaseUser;
    return true;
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
    // The values are matched to the fields of VexaSettings by position. As they are nearly all
    // strings, a swapped pair would still compile and land under the wrong key.
    const VexaSettings settings{mainDatabasePath, tabDatabasePath, backupPathMain, backupPathTab, serverName,
                                DatabaseUser,     adminPassword,   fundPassword,   fundUser,      fundAddress,
                                {}};
    const bool ok = WriteConnectionSettings(m_vexaIni, m_key, settings, m_lastSettingsError);
    // The fund fields change only after a successful write, so a failed save leaves the running
    // values as they were. m_startup is not updated here in either case.
    if (ok) {
        FundServicePassword = fundPassword;
        FundServiceUser = fundUser;
        FundServiceAddress = fundAddress;
    }
    return ok;
}
