// The shared data module (one instance, `Datamod`): the two INI objects it
// owns for its whole life (StatVellor.INI, Vexa.INI), the two database
// connections, and the named components windows bind to.
//
// Components. Every dataset, provider, data source and stored procedure is
// a child QObject of the module whose objectName is its component name:
// find it with dataSet("cdsPatient"), provider("dspPatients"),
// dataSource("dsPatients"), storedProc("spIDPatient") (or findChild<T*>).
// SQL datasets (`sds…`, `qry…`, `qu…`) are ClientDataSets used for their
// statement and parameters; a client dataset joined to a provider takes the
// provider's source statement each time it opens (its BeforeOpen belongs to
// the module: do not replace it). The files DatamodShared.cpp (patient,
// visit and register chains), DatamodReferences.cpp (reference books,
// settings, report tables, scratch datasets), DatamodRuntime.cpp (the
// `Fcds…` groups), ConnectDatabases.cpp and PatternStore.cpp build them.
#pragma once

#include "core/ConnectionSettings.h"
#include "core/Scrambler.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/IniFile.h"
#include "platform/ui/MessageTypes.h"

#include <QHash>
#include <QObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Defined once: as inline constants every file including this header
// had its own initialiser of them run at load.
extern const QString kWorkstationSettingsFile; // "StatVellor.INI"
extern const QString kDefaultHospitalName; // "Главное ЛПУ"

class TDatamod : public QObject
{
    Q_OBJECT
public:
    // DataModuleCreate: opens both settings files in `programFolder` and reads
    // them. Without Vexa.INI it stops there: no connection, no login, and
    // StartupSucceeded is left as it was. The module's boxes (a connection
    // failure, an update settled, a patient row refused) are shown by
    // `showBox`, the program's; without one they go to the log.
    explicit TDatamod(const QString &programFolder, platform::ui::ShowBox showBox = {},
                      QObject *parent = nullptr);
    explicit TDatamod(platform::ui::ShowBox showBox = {}, QObject *parent = nullptr);
    // DataModuleDestroy: writes the workstation values back (see below).
    ~TDatamod() override;

    platform::text::IniFile &StatIni() { return m_statIni; }
    platform::text::IniFile &VexaIni() { return m_vexaIni; }

    // False, every output untouched, when Vexa.INI is missing. Otherwise the
    // outputs from the file (protocol always "TCP", passwords unscrambled)
    // and the three fund-service fields of the module; true.
    bool LoadConnectionSettings(QString &backupPathMain, QString &backupPathTab,
                                QString &serverName, QString &protocol,
                                QString &adminPassword, QString &mainDatabasePath,
                                QString &tabDatabasePath);
    // Writes every key of Vexa.INI in the fixed order (passwords scrambled,
    // the server name upper-cased, the protocol always "TCP") and refreshes
    // the three fund-service fields. False, with LastSettingsError() set,
    // when a password cannot be held in code page 1251 (nothing is written
    // then) or the file cannot be written.
    bool SaveConnectionSettings(const QString &mainDatabasePath,
                                const QString &tabDatabasePath,
                                const QString &backupPathMain,
                                const QString &backupPathTab,
                                const QString &serverName, const QString &protocol,
                                const QString &adminPassword,
                                const QString &fundPassword,
                                const QString &fundUser,
                                const QString &fundAddress);
    const QString &LastSettingsError() const { return m_lastSettingsError; }

    // Whether Vexa.INI was there at creation, and what it held; the first
    // connection starts from these values.
    bool StartupSettingsFound() const { return m_startupSettingsFound; }

    // Both databases connected.
    bool IsConnected() const
    {
        return SQLConnection1.isConnected() && SQLConnectF1Tables.isConnected();
    }

    // ---- Connections ------------------------------------------------------
    platform::db::Connection SQLConnection1{QStringLiteral("STAT_MAIN")};
    platform::db::Connection SQLConnectF1Tables{QStringLiteral("STAT_TAB")};

    // Connects both databases and loads the datasets. The protocol is not
    // used. True when everything up to the patient datasets succeeded; else
    // `errorText` holds "Ошибка при соединении с БД: ", two line breaks, the
    // error's class name, a line break and its message.
    bool ConnectDatabases(const QString &backupPathMain, const QString &backupPathTab,
                          const QString &serverName, const QString &protocol,
                          const QString &adminPassword, const QString &mainDatabasePath,
                          const QString &tabDatabasePath, QString &errorText,
                          bool firstConnection);
    // Closes the datasets, re-activates PATIENT_AU0 and disconnects; reports
    // its own errors in a box ("DisConnect Error:").
    void DisconnectDatabases();

    QString LastConnectionError;
    int HousesCount = 0;
    bool IsCombinedAgDb = false;   // clinic code 99990099
    bool IsCombinedPregDb = false; // 99990199
    bool IsCombinedMiDb = false;   // 99990299
    bool IsCombinedRkvDb = false;  // 99990399

    // The login of the first connection is the registry's link
    // links::LoginProcedure. Without it the first connection stops at the
    // login point: LoginReached() turns true, StartupSucceeded is left as it
    // is and CurrentUser holds no right, so the program runs connected with
    // nothing permitted.
    bool LoginReached() const { return m_loginReached; }
    // The users, their types and rights (cdsUsers, cdsUserTypes,
    // FcdsUserRights, UserTypeNames), read once per connection: the login
    // asks for them when it checks what was typed, so its window is not
    // kept waiting; the connection reads them after the login in any case.
    void OpenUserData();

    // ---- Components by name (nullptr when absent) ---------------------------
    platform::db::ClientDataSet *dataSet(const QString &name) const;
    // The same, opened first when closed.
    platform::db::ClientDataSet *openedDataSet(const char *name) const;
    DataSetProvider *provider(const QString &name) const;
    DataSource *dataSource(const QString &name) const;
    StoredProc *storedProc(const QString &name) const;
    // The provider a client dataset takes its statement from.
    DataSetProvider *ProviderOf(const platform::db::ClientDataSet *clientDataSet) const;
    // Switches a client dataset to another provider (`cdsF1Tables`); throws
    // platform::db::Error for an unknown provider.
    void SetProviderName(platform::db::ClientDataSet *clientDataSet, const QString &providerName);
    // Points a client dataset several windows share, each over its own
    // table (`FcdsTarifusl`, `cdsStandart`), at one window's statement and
    // opens it: closed first, its provider's statement set, and what the
    // last window left on it (its sort indexes, filter) dropped, since
    // those name that window's fields. Returns the dataset.
    platform::db::ClientDataSet &ReopenShared(const QString &clientName, const QString &statement);

    // The datasets the module's own routines work on.
    platform::db::ClientDataSet *cdsPatient = nullptr;
    platform::db::ClientDataSet *sdsPatient = nullptr;
    platform::db::ClientDataSet *cdsVisit = nullptr;
    platform::db::ClientDataSet *cdsDiseases = nullptr;
    platform::db::ClientDataSet *cdsServ = nullptr;
    platform::db::ClientDataSet *cdsVisitsAG = nullptr;
    platform::db::ClientDataSet *cdsOurHospitals = nullptr;
    platform::db::ClientDataSet *cdsUsers = nullptr;
    platform::db::ClientDataSet *cdsUserTypes = nullptr;
    platform::db::ClientDataSet *cdsInsur = nullptr;
    platform::db::ClientDataSet *sdsTemp = nullptr;

    // Run-time datasets of the first connection (nullptr before it).
    platform::db::ClientDataSet *FcdsUserRights = nullptr;
    platform::db::ClientDataSet *FcdsVisitPREG = nullptr;
    platform::db::ClientDataSet *FcdsVisitsMI = nullptr;
    platform::db::ClientDataSet *FcdsVisitsRKV = nullptr;
    platform::db::ClientDataSet *FcdsSMPCalls = nullptr;
    platform::db::ClientDataSet *FcdsDD = nullptr;
    platform::db::ClientDataSet *FcdsMO = nullptr;

    // Closes cdsVisit and re-opens it for a patient from a first visit date
    // "DD.MM.YYYY"; an empty (or unreadable) text passes a null date, so
    // VISITS_GET returns every visit.
    void ReopenVisits(int patientId, const QString &firstDateText);

    // DBF tables whose users set folder and file name before opening (text
    // in code page 866): the loads and the insured-population refresh, and
    // the Ministry statistics control table (its data source `dsCtrl` has
    // no client dataset behind it).
    platform::dbf::DbfTable tblDateFromInsur;
    platform::dbf::DbfTable taCtrl;

    // Queries of the registry runs on SQLConnection1, children of the module
    // while they exist: RegistryQuery is made by the first run that needs it
    // and kept; AdHocQuery is made, used and freed (back to nullptr) by its
    // caller; KsgLevelQuery is made again by the hospital registry when
    // missing.
    platform::db::ClientDataSet *RegistryQuery = nullptr;
    platform::db::ClientDataSet *AdHocQuery = nullptr;
    platform::db::ClientDataSet *KsgLevelQuery = nullptr;

    // ---- Pattern-visit store ----------------------------------------------
    platform::db::ClientDataSet *PatternVisits = nullptr;
    platform::db::ClientDataSet *PatternDiseases = nullptr;
    platform::db::ClientDataSet *PatternServices = nullptr;
    platform::db::ClientDataSet *PatternDDCards = nullptr;
    platform::db::ClientDataSet *PatternExamCards = nullptr;
    void InitPatternStore(platform::db::ClientDataSet &visits,
                          platform::db::ClientDataSet &diseases,
                          platform::db::ClientDataSet &services);
    void CopyToPatternStore(platform::db::ClientDataSet &visits,
                            platform::db::ClientDataSet &diseases,
                            platform::db::ClientDataSet &services);
    void PatternVisitsAfterScroll(platform::db::ClientDataSet &dataSet);
    void PatternVisitsAfterScroll_2(platform::db::ClientDataSet &dataSet);

    // Pattern visit (StatVellor.INI, PATTERN), read at creation, written at
    // destruction.
    int PatternPatientId = 0;
    int PatternVisitId = 0;
    int PatternHandleId = 0;
    // VELLOR_START: the whole patient list at connection, or its first row.
    bool ListPatients = true;
    int CurrentFind = 0;

    // Connection values of the run; the connection routine fills the first
    // six, LoadConnectionSettings and SaveConnectionSettings the fund's three.
    QString BackupPathMain;
    QString BackupPathTab;
    QString ServerName;
    // The database account both connections log in as (User_Name of the
    // connection sections) and its password.
    QString DatabaseUser = kLegacyDatabaseUser;
    QString AdminPassword;
    QString MainDatabasePath;
    QString TabDatabasePath;
    QString FundServicePassword;
    QString FundServiceUser;
    QString FundServiceAddress;

    // The values LoadConnectionSettings gave at creation.
    struct StartupSettings
    {
        QString backupPathMain, backupPathTab, serverName, protocol,
            adminPassword, mainDatabasePath, tabDatabasePath;
    };
    const StartupSettings &StartupConnectionSettings() const { return m_startup; }

    // Set by a connection that settled the current clinic. Destruction writes
    // MY_HOSPITAL only then, so a run that never connected keeps the
    // workstation's stored clinic instead of overwriting it with code 0.
    bool CurrentLpuSetByConnection = false;

    // The write and check routines are classes over the module, one per
    // subsystem, in core/routines/ or in the library that calls them.

    // Set while a bulk refresh writes the patients (the privileged persons',
    // the insured population's): cdsPatient's events then do nothing.
    bool BulkRefreshActive = false;

    // --- Login and dataset events ---
    // (DatamodEvents.cpp; the login dialog is admin/TLoginFM's; the window links are in
    // core/DatamodWindowLinks.h.)

    bool TerminateRequested = false;

    // Window operations the visit, notice, pregnancy and analysis handlers
    // call while those windows exist (core/DatamodWindowLinks.h); each
    // window sets its link when created and clears it when it goes. The
    // main window calls nothing of the kind: it follows cdsPatient itself.
    struct VisitEditorLink;
    struct NoticeWindowLink;
    struct PregnancyCardLink;
    struct AnalysisResultsLink;
    VisitEditorLink *VisitEditor = nullptr;
    NoticeWindowLink *NoticeWindow = nullptr;
    PregnancyCardLink *PregnancyCard = nullptr;
    AnalysisResultsLink *AnalysisResults = nullptr;

    // Dataset events. The declared ones are attached at creation, the
    // run-time ones (FcdsVisitPREG, FcdsVisitsMI) by AttachRuntimeEvents at
    // the first connection; the after-scroll handlers of cdsPatient,
    // cdsVisit, cdsDiseases and cdsAself are attached by their windows.
    void AttachDatasetEvents();
    void AttachRuntimeEvents();
    // A move to another patient: the visits reopened, the datasets a window
    // shows reopened, the other patient datasets left stale (see
    // PatientData), and what the main window shows read by one select into
    // LastPatientScroll (nothing of it during a bulk refresh). The visits
    // and that select share one read-only transaction, ended before the
    // visits' handlers run.
    void cdsPatientAfterScroll(platform::db::ClientDataSet &dataSet);
    struct PatientScrollFacts
    {
        bool ActionsExist = false;                  // cdsActionsPat has rows
        // The next three as the datasets FcdsMyAnal, FcdsStac, FcdsSMPCalls
        // would hold them (none before those exist).
        std::optional<bool> OwnAnalysesEmpty;       // ANALSELF
        std::optional<bool> HospitalStaysEmpty;     // STACIONAR
        std::optional<bool> AmbulanceCallsEmpty;    // SMP_CALLS from FcdsSMPCalls' P_BEGIN_DATE
        bool ImmunisationRegistered = false;        // an open IMUN_PATIENT_ACC row
        QString LastUpdateDate;                     // SYSTEM_OPTIONS.LAST_UPDATE_DATE
        bool DispensaryStarted = false;             // the latest PAT_KARTA_DD card has DAT_B_DD
        bool MedicalExams = false;                  // MEDOSM has rows
        int VisitCount = 0;
        QString LastVisitDate;                      // of the last visit, "" without
    };

    // ---- The current patient's datasets ------------------------------------
    // cdsVisitsAG, FcdsVisitsRKV, FcdsVisitsMI, FcdsVisitPREG, FcdsMyAnal,
    // FcdsStac, FcdsSMPCalls, FcdsDD and FcdsMO follow the patient moves of
    // cdsPatient. A move reopens those a window holds shown; the others are
    // closed, their parameters bound to the new patient, and stay so until
    // PatientData is asked for them. Whoever reads one of them goes through
    // PatientData (a stale one reads as closed, never as another patient's).
    // Before any move PatientData changes nothing.
    platform::db::ClientDataSet *PatientData(platform::db::ClientDataSet *dataSet);
    // The same dataset read afresh for the current patient, whatever its
    // state (after a window that wrote and closed it).
    platform::db::ClientDataSet *ReopenPatientData(platform::db::ClientDataSet *dataSet);
    // Held by a window or panel while it shows some of those datasets: they
    // are brought up to date at once and reopened on every move meanwhile.
    class PatientDataShown
    {
    public:
        PatientDataShown() = default;
        PatientDataShown(TDatamod &dm, std::initializer_list<platform::db::ClientDataSet *> dataSets);
        ~PatientDataShown();
        PatientDataShown(PatientDataShown &&other) noexcept;
        PatientDataShown &operator=(PatientDataShown &&other) noexcept;
        PatientDataShown(const PatientDataShown &) = delete;
        PatientDataShown &operator=(const PatientDataShown &) = delete;

    private:
        void release();
        QPointer<TDatamod> m_dm;
        QList<platform::db::ClientDataSet *> m_dataSets;
    };
    PatientScrollFacts LastPatientScroll;
    void cdsPatientCalcFields(platform::db::ClientDataSet &dataSet);
    void cdsPatientReconcileError(platform::db::ClientDataSet &dataSet,
                                  const platform::db::ReconcileError &error,
                                  platform::db::ReconcileAction &action);
    void cdsVisitAfterScroll(platform::db::ClientDataSet &dataSet);
    void cdsVisitBeforeEdit(platform::db::ClientDataSet &dataSet);
    void cdsVisitAfterPost(platform::db::ClientDataSet &dataSet);
    void cdsVisitAfterCancel(platform::db::ClientDataSet &dataSet);
    void cdsVisitsAGAfterEdit(platform::db::ClientDataSet &dataSet);
    void FcdsVisitsMIAfterEdit(platform::db::ClientDataSet &dataSet);
    void cdsPatientConstParamsAfterEdit(platform::db::ClientDataSet &dataSet);
    void cdsNoticeAfterScroll(platform::db::ClientDataSet &dataSet);
    void cdsNoticeBeforeEdit(platform::db::ClientDataSet &dataSet);
    void cdsPregAfterScroll(platform::db::ClientDataSet &dataSet);
    void cdsPregBeforeEdit(platform::db::ClientDataSet &dataSet);
    void cdsPregBeforeInsert(platform::db::ClientDataSet &dataSet);
    void cdsAselfAfterScroll(platform::db::ClientDataSet &dataSet);
    void cdsAnalCalcFields(platform::db::ClientDataSet &dataSet);
    void cdsMOFFilterRecord(platform::db::ClientDataSet &dataSet, bool &accept);
    void cdsDiseasesAfterScroll(platform::db::ClientDataSet &dataSet);


private:
    void DataModuleCreate();
    // A box of the module's own, through the program's showBox.
    void Speak(const platform::ui::Message &message) const;

    // Component building (DatamodShared.cpp, DatamodReferences.cpp,
    // DatamodRuntime.cpp).
    platform::db::ClientDataSet *makeSource(const QString &name, const QString &sql,
                                           platform::db::Connection *connection);
    platform::db::ClientDataSet *makeClient(const QString &name, DataSetProvider *provider);
    DataSetProvider *makeProvider(const QString &name, platform::db::ClientDataSet *source);
    DataSource *makeDataSource(const QString &name, platform::db::ClientDataSet *dataSet);
    StoredProc *makeProc(const QString &name, const QString &procedure,
                         platform::db::Connection *connection = nullptr);
    // Source, provider, client dataset (and data source when named) in one.
    platform::db::ClientDataSet *makeChain(const QString &cds, const QString &source,
                                          const QString &provider, const QString &ds,
                                          const QString &sql,
                                          platform::db::Connection *connection = nullptr);
    void takeProviderStatement(platform::db::ClientDataSet &clientDataSet);
    void createSharedComponents();
    void createReferenceComponents();
    void createRuntimeComponents();
    void createUserRights();
    void createPatternStoreDataSets();
    void connectStep4(const QString &serverName, const QString &adminPassword,
                      const QString &mainDatabasePath, const QString &tabDatabasePath);
    void setupCurrentClinic();
    void loadPatientDataSets();
    void rebuildPatternVisit();
    // cdsVisit's parameters as ReopenVisits sets them.
    void bindVisits(int patientId, const QString &firstDateText);
    void setPatientIdTo(platform::db::ClientDataSet &dataSet, const QString &indexName,
                        const QString &indexFields, int patientId);
    void LocalPatternVisitsAfterScroll(platform::db::ClientDataSet &dataSet);
    void LocalPatternVisitsAfterScroll_2(platform::db::ClientDataSet &dataSet);

    // The patient datasets (PatientData): bound to the patient of the last
    // move, counted while shown, stale until asked for.
    QList<platform::db::ClientDataSet *> patientBoundDataSets() const;
    void bindPatientData(platform::db::ClientDataSet &dataSet);
    void openPatientData(platform::db::ClientDataSet &dataSet);
    QHash<const platform::db::ClientDataSet *, int> m_patientDataShown;
    QSet<const platform::db::ClientDataSet *> m_patientDataStale;
    int m_patientDataIdp = 0;
    bool m_patientDataRkv = false;
    // Looked up by name once (a move reads them every time).
    platform::db::ClientDataSet *m_initialValues = nullptr;
    platform::db::ClientDataSet *m_actionsPat = nullptr;
    platform::db::ClientDataSet *m_systemOptions = nullptr;
    platform::db::ClientDataSet *m_myAnal = nullptr;
    platform::db::ClientDataSet *m_stac = nullptr;
    // A move's two reads, kept prepared from one move to the next.
    std::unique_ptr<platform::db::Statement> m_visitsRead;
    QString m_visitsReadSql;
    std::unique_ptr<platform::db::Statement> m_factsRead;

    QHash<const platform::db::ClientDataSet *, QPointer<DataSetProvider>> m_providerOf;
    bool m_runtimeCreated = false;
    bool m_patternStoreDefined = false;
    bool m_loginReached = false;
    bool m_userDataRead = false;
    // The database pattern datasets while a connection runs.
    platform::db::ClientDataSet *m_localPatternVisits = nullptr;
    platform::db::ClientDataSet *m_localPatternDiseases = nullptr;
    platform::db::ClientDataSet *m_localPatternServices = nullptr;

    platform::text::IniFile m_statIni;
    platform::text::IniFile m_vexaIni;
    bool m_keyMalformed = false;
    ScramblerKey m_key;
    bool m_startupSettingsFound = false;
    StartupSettings m_startup;
    platform::ui::ShowBox m_showBox;
    QString m_lastSettingsError;
};

extern TDatamod *Datamod;
