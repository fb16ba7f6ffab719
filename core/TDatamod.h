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

#include "core/DataSetProvider.h"
#include "core/DataSource.h"
#include "core/Scrambler.h"
#include "core/StoredProc.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/IniFile.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

inline const QString kConnectionSettingsFile = QStringLiteral("Vexa.INI");
inline const QString kWorkstationSettingsFile = QStringLiteral("StatVellor.INI");
// The fund's search service when Vexa.INI names none; an installation sets
// its own address in database administration.
inline const QString kDefaultFundServiceAddress = QStringLiteral("http://localhost/");
inline const QString kDefaultServerName = QStringLiteral("LocalHost");
inline const QString kDefaultHospitalName = QStringLiteral("Главное ЛПУ");
// The database account a connection section of Vexa.INI names (User_Name),
// SYSDBA when an older file has no such key.
inline const QString kLegacyDatabaseUser = QStringLiteral("SYSDBA");
QString DatabaseUserName(const platform::text::IniFile &vexa, const QString &section);
// Whether a text can be a Firebird user name as the program writes it into
// DDL: a plain identifier of at most 31 characters.
bool IsPlainDatabaseUserName(const QString &name);

// What Vexa.INI holds, as the administration window and the run command's
// set-up write it.
struct VexaSettings
{
    QString mainDatabasePath, tabDatabasePath, backupPathMain, backupPathTab, serverName, databaseUser,
        adminPassword, fundPassword, fundUser, fundAddress;
};
// Writes every key of Vexa.INI in the fixed order (passwords obfuscated, the
// server name upper-cased, the protocol always "TCP", mode 0600 when the
// IniFile asks for it). False with a Russian `error` when a password cannot
// be held in code page 1251 (nothing is written then) or the file cannot be
// written.
bool WriteConnectionSettings(platform::text::IniFile &vexa, const ScramblerKey &key, const VexaSettings &settings,
                             QString &error);

class TDatamod : public QObject
{
    Q_OBJECT
public:
    // DataModuleCreate: opens both settings files in `programFolder` and reads
    // them. Without Vexa.INI it stops there: no connection, no login, and
    // StartupSucceeded is left as it was.
    explicit TDatamod(const QString &programFolder, QObject *parent = nullptr);
    explicit TDatamod(QObject *parent = nullptr);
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

    // ---- Components by name (nullptr when absent) ---------------------------
    platform::db::ClientDataSet *dataSet(const QString &name) const;
    DataSetProvider *provider(const QString &name) const;
    DataSource *dataSource(const QString &name) const;
    StoredProc *storedProc(const QString &name) const;
    // The provider a client dataset takes its statement from.
    DataSetProvider *ProviderOf(const platform::db::ClientDataSet *clientDataSet) const;
    // Switches a client dataset to another provider (`cdsF1Tables`); throws
    // platform::db::Error for an unknown provider.
    void SetProviderName(platform::db::ClientDataSet *clientDataSet, const QString &providerName);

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

    // ---- Own clinic -------------------------------------------------------
    // Writes the current row of cdsOurHospitals as a new OUR_HOSPITALS row:
    // with a new key from OUR_HOSPITALS_GEN_ID (put into the row's
    // F_ID_OUR_HOSPITALS), else with key 0. Refuses, silently, while the list
    // holds a row with key 0 and code 1. A failure shows "Ошибка при
    // добавлении ЛПУ" when a new key was asked for, and is silent otherwise.
    bool InsertOurHospital(bool newKey);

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

    // --- Data routines: reference books, patients, visits and diagnoses ---
    // (DatamodRoutinesReferences.cpp, DatamodRoutinesPatients.cpp,
    // DatamodRoutinesVisits.cpp.) Writes run in a guarded transaction on
    // SQLConnection1 and show the "Ошибка" box on failure. Table and column
    // names must be the program's own: they are checked against the
    // database's catalogue and a name that is not there fails the routine.

    // Code-and-name list elements.
    bool DeleteListItem(const QString &table, const QString &keyColumn, int key);
    bool InsertListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn);
    bool UpdateListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn);
    bool ClearReferenceTable(const QString &table);
    // Doctors: the current row of cdsDoctor.
    bool InsertDoctor();
    bool UpdateDoctor();
    bool DeleteDoctor(int id);
    // Specialities: `careProfile` is TARIFIN, `v015` is KODD.
    bool InsertProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015);
    bool UpdateProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015);
    // Insert stores the region as given; update stores NULL unless above 0.
    bool InsertInsurer(int id, int code, int regionCode, const QString &name);
    bool UpdateInsurer(int id, int code, int regionCode, const QString &name);
    bool InsertAnalysis(int id, int code, const QString &name, int laboratory, int group, double tariff,
                        const QString &outputForm);
    bool UpdateAnalysis(int id, int code, const QString &name, int laboratory, int group, double tariff,
                        const QString &outputForm);
    bool InsertFaculty(int id, const QString &code, const QString &name, int institution, int district);
    bool UpdateFaculty(int id, const QString &code, const QString &name, int institution, int district);
    bool ReplaceWorkPlace(int oldCode, int newCode);
    // True when some row of `table` has `value` (bound: a number or a text
    // without quotes) in `column`; also true, after the box, when the check
    // fails, so a failed check never lets an element be deleted.
    bool IsReferenceElementUsed(const QString &table, const QString &column, const QVariant &value);
    // `message` empty when no other element has the code or the name (names
    // compared upper-cased on both sides); a failed check sets the message
    // to the error text, so the caller refuses the save.
    void CheckReferenceDuplicate(const QString &table, const QString &codeColumn, QString &message, int id,
                                 const QString &upperName, int code, const QString &idColumn,
                                 const QString &nameColumn);
    // Report-tables database: false with the message when the folder is gone
    // or the query fails.
    bool CheckReportFolderExists(int folderCode, QString &message);
    // "<speciality> <last> [<first> [<middle>]]" from the current cdsDoctor row.
    void GetDoctorDisplayName(QString &text);

    // Patients (the current row of cdsPatient).
    bool PostPatient();
    // A null date deletes the patient; a date retires it (DATE_DELETE).
    bool DeletePatient(int patientId, const QDate &deletionDate);
    bool SetPatientHypertensionMark(int value);
    bool SetPatientPregnancyMark(int value);
    bool SetPatientStrokeMark(int value);
    bool SetPatientDeathMark(int value);
    // Moves every row naming `sourceId` to `targetId` in one transaction; the
    // tables are found from the catalogue (MergePatientTables()).
    bool MergePatients(int sourceId, int targetId);
    // The (table, column) pairs MergePatients moves, in the order it moves them.
    QVector<QPair<QString, QString>> MergePatientTables();

    struct PrivilegedRefreshReport
    {
        int changed = 0;
        int notFound = 0;
        bool endedByUser = false;
        QString protocol; // the protocol window's text
    };
    // Updates the patients matching the federal register's DBF file; true
    // when it ran to the end. The protocol's text goes to `report`.
    bool RefreshPrivilegedFromDBF(const QString &path, PrivilegedRefreshReport *report = nullptr);
    // Set while RefreshPrivilegedFromDBF runs.
    bool BulkRefreshActive = false;
    // DISTRICT_KOD of the house from cdsHouses, empty when none.
    QString FindHouseDistrict(int streetCode, int houseNumber, const QString &building);

    // Visits (the current rows of cdsPatient and cdsVisit).
    bool GetNewVisitIds(bool withHandle, int &visitId, int &handle);
    // The caller's values of a visit; the rest comes from the cdsVisit row.
    struct VisitArgs
    {
        int visitId = 0;
        int patientId = 0;       // insert only
        QDate dateVisit;
        QDate pricingDate;       // the editor's visit-date control; null: dateVisit
        int purpose = 0;
        int whereServ = 0;
        int payment = 0;
        int doctor = 0;
        int medsest = 0;         // update only (insert writes 0)
        int result = 0;
        int another = 0;
        int otdel = 0;
        int naprNum = 0;
        int trauma = 0;
        int listvn = 0;
        int cause = 0;
        QString careGender;
        int careAge = 0;
        QDate dateOp;
        QDate dateVn;
        QString polSeria;
        QString polNum;
        int company = -1;
        int handle = 0;
        QDate dateInput;
        QDate datePlan;
        QDate datePol;
        QString mkbTr;
    };
    bool InsertVisit(const VisitArgs &args);
    bool UpdateVisit(const VisitArgs &args);
    // SharedAmount from the tariff (payment 1: MTR of the newest TARIF row of
    // the cdsDoctor row's speciality, else speciality 0, starting on or
    // before `visitDate`) or from the row's COST (payment above 1).
    void PriceVisitByTariff(bool forInsert, const QDate &visitDate);
    bool DeleteVisit(int id, bool byId);
    // Deletes, over the whole database, ordinary visits of the day, doctor and
    // patient of a pregnancy visit; false (rolled back, box shown) on failure.
    bool DeleteVisitsDuplicatingPregnancy();

    // Diagnoses (the current rows of cdsVisit and cdsDiseases).
    struct DiseaseArgs
    {
        int vvmp = 0, vreabil = 0, vlechen = 0, vdopkons = 0;
        int vmp = 0, reabil = 0, lechen = 0, dopkons = 0;
        int dispEndReason = 4;
        int dispType = 0;
    };
    // `message` empty on success; a refusal's text, or "@@@" after a failure.
    void InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode,
                       const DiseaseArgs &values);
    // With the values of a diagnosis added outside the diagnosis editor.
    void InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode);
    bool UpdateDisease(int diseaseId, int caseCode, const QString &mkbCode, const DiseaseArgs &values);
    bool DeleteDisease(int diseaseId);
    bool SetMainDiagnosisFlag(int value);
    void SetDispensaryDiagnosis(const QString &mkbCode);
    // Register states from the open rows of cdsDispensary.
    int GetHypertensionDispensaryState();
    int GetPregnancyDispensaryState();
    int GetStrokeDispensaryState();
    bool VisitHasOtherHypertensionDiagnosis();
    bool VisitHasOtherPregnancyDiagnosis();
    bool VisitHasOtherStrokeDiagnosis();
    bool HasHypertensionVisitWithCard();
    void SyncHypertensionVisitDispensary();

    // --- Login, own clinics, initial values and dataset events ---
    // (DatamodLogin.cpp, DatamodOurHospitalsEdit.cpp,
    // DatamodInitialValues.cpp, DatamodEvents.cpp; the window links are in
    // core/DatamodWindowLinks.h.)

    // The login dialog with up to three attempts; true when a user logged
    // in. Otherwise TerminateRequested is set (the caller ends the program).
    bool ShowLoginDialog();
    // Checks the trimmed pair against cdsUsers (name blind to case, password
    // through PasswordHash) and fills CurrentUser afresh; false, CurrentUser
    // untouched, when no user matches. An accepted plain stored password is
    // replaced by its hash.
    bool CheckUserLogin(const QString &login, const QString &password);
    // After a successful check: the user's INITIAL row (created when
    // missing) and the login-state globals copied from it.
    void LoadUserInitialValues();
    bool TerminateRequested = false;

    // Own clinics, on the current row of cdsOurHospitals.
    bool UpdateOurHospital(bool codeChanged);
    bool DeleteOurHospital();

    // Posts the row of cdsInitialValues and writes it; the "Ошибка" box and
    // false on failure (the row's changes are dropped then).
    bool SaveInitialValues();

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
    // The patient's datasets follow the current patient; what they hold
    // for the windows is left in LastPatientScroll (nothing during a bulk
    // refresh).
    void cdsPatientAfterScroll(platform::db::ClientDataSet &dataSet);
    struct PatientScrollFacts
    {
        bool ActionsExist = false;                  // cdsActionsPat has rows
        std::optional<bool> OwnAnalysesEmpty;       // FcdsMyAnal; none without it
        std::optional<bool> HospitalStaysEmpty;     // FcdsStac
        std::optional<bool> AmbulanceCallsEmpty;    // FcdsSMPCalls
        bool ImmunisationRegistered = false;        // an open IMUN_PATIENT_ACC row
        QString LastUpdateDate;                     // SYSTEM_OPTIONS.LAST_UPDATE_DATE
        bool DispensaryStarted = false;             // FcdsDD's first row has DAT_B_DD
        bool MedicalExams = false;                  // FcdsMO has rows
        int VisitCount = 0;
        QString LastVisitDate;                      // of the last visit, "" without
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

    // --- Data routines: KLADR reload, ambulance-call writes, insured refresh ---
    // (DatamodKladr.cpp, DatamodSmpCalls.cpp, InsuredRefresh.cpp.)
    // The caller's progress bar; the caller shows it before and hides it after.
    class ProgressBar
    {
    public:
        virtual ~ProgressBar() = default;
        virtual int Max() const = 0;
        virtual int Position() const = 0;
        virtual void SetPosition(int position) = 0;
        virtual void StepIt() = 0;  // one step forward
        virtual void Repaint() = 0; // lets the window repaint
    };
    // Refill KLADR (settlements) or KLADRS (streets) with the current records
    // of the classifier's DBF. The old rows go, in the same transaction, only
    // when the whole file was read, so any failure keeps them. One progress
    // step per 1000 rows; the outcome is shown in a box. True on success.
    bool LoadKLADRFromDBF(const QString &fileName, ProgressBar *progress);
    bool LoadKLADRStreetsFromDBF(const QString &fileName, ProgressBar *progress);

    // Ambulance calls: the current row of FcdsSMPCalls written to SMP_CALLS.
    // Failures show the "Ошибка" box and answer false. Inside a caller's
    // transaction (`ownTransaction` false) nothing is rolled back here.
    bool InsertSMPCall(bool ownTransaction);
    bool UpdateSMPCall();
    bool DeleteSMPCall();

    // Insured-population refresh from the insurer's DBF (core/InsuredRefresh.h
    // declares the main-window interface and the outcome). False only when
    // the report template "Temp" is missing.
    bool RefreshInsuredFromFile(const QString &fileName, class InsuredRefreshHost *host,
                                struct InsuredRefreshOutcome *outcome = nullptr);

    // --- Attached population ---
    // LAST_UPDATE_DATE of the open system options: the latest insured-persons
    // refresh; invalid when there is none or the options are closed.
    QDate LastUpdateDate() const;

    // --- Branch clinic (DatamodFilial.cpp) ---
    // The patient-id generator's current value; -1 when none comes back or
    // on failure (after the "Ошибка" box).
    qint64 GetPatientGeneratorValue();
    // SET_FILIAL_GENERATORS in a transaction of its own: 0 on success, 1
    // after the rollback and the box "Ошибка при установке филиала".
    int SetFilialGenerators();

    // --- Data routines: users and their rights ---
    // (DatamodUsers.cpp.) Each reads the current row of cdsUsers and writes in
    // a guarded transaction of its own on SQLConnection1; a failure shows the
    // "Ошибка" box ("Ошибка при добавлении/изменении/удалении пользователя")
    // and answers false. The row itself is neither posted nor cancelled here.
    // InsertUser gives the row a new F_ID_USERS (USERS_GEN_ID) and also makes
    // the user's INITIAL row; DeleteUser runs USERS_DEL (the trigger removes
    // the rights row).
    bool InsertUser();
    bool UpdateUser();
    bool DeleteUser();
    // Posts FcdsUserRights when it is editing and applies its changes. A row
    // the database refuses is reported ("Ошибка при сохранении прав
    // пользователя") and put back as the database holds it, so nothing stays
    // pending; false then.
    bool ApplyUserRights();

private:
    void DataModuleCreate();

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
    void setPatientIdTo(platform::db::ClientDataSet &dataSet, const QString &indexName,
                        const QString &indexFields, int patientId);
    void LocalPatternVisitsAfterScroll(platform::db::ClientDataSet &dataSet);
    void LocalPatternVisitsAfterScroll_2(platform::db::ClientDataSet &dataSet);

    QHash<const platform::db::ClientDataSet *, QPointer<DataSetProvider>> m_providerOf;
    bool m_runtimeCreated = false;
    bool m_patternStoreDefined = false;
    bool m_loginReached = false;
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
    QString m_lastSettingsError;
};

extern TDatamod *Datamod;
