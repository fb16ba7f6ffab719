// Connecting and disconnecting the two databases, and what a connection
// loads: the users, the reference lists, the current clinic, the patient
// list, the current patient's visit datasets and the pattern visit.
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/TDatamod.h"
#include "core/routines/ClinicRoutines.h"
#include "core/routines/ScheduleScriptRoutines.h"

#include "core/ExceptionText.h"
#include "core/qelCommon.h"
#include "core/UnfinishedUpdate.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/text/Dates.h"

#include <optional>
#include <QCoreApplication>
#include <QDate>
#include <QCursor>
#include <QGuiApplication>

#include <memory>

using platform::db::ClientDataSet;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::FieldType;

namespace {

const QString kMyHospital = QStringLiteral("MY_HOSPITAL");
const QString kNameHospital = QStringLiteral("NAME_HOSPITAL");
const QString kKodHospital = QStringLiteral("KOD_HOSPITAL");

// The trigger carries a change of a patient's id over to the dependent
// tables; it stays inactive while the program is connected.
const QString kTriggerInactive =
    QStringLiteral("ALTER TRIGGER PATIENT_AU0\nINACTIVE AFTER UPDATE POSITION 0");
const QString kTriggerActive =
    QStringLiteral("ALTER TRIGGER PATIENT_AU0\nACTIVE AFTER UPDATE POSITION 0");

// Every workstation switches the trigger off at its start and on at its end,
// so two starting (or ending) at the same moment meet on the trigger's
// catalogue row: the later one waits for the other and is then refused as a
// concurrent update. The switch is made only when the trigger is not in that
// state already, and after such a refusal the state is read again: the other
// workstation's switch, made meanwhile, counts as this one's.
void switchPatientIdTrigger(platform::db::Connection &connection, bool active)
{
    const QString state = QStringLiteral(
        "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PATIENT_AU0'");
    for (int attempt = 1;; ++attempt) {
        const QVariant inactive = connection.scalar(state);
        if (!inactive.isNull() && (inactive.toInt() == 0) == active)
            return;
        platform::db::OwnTransaction transaction(connection);
        try {
            connection.execute(active ? kTriggerActive : kTriggerInactive);
            transaction.commit();
            return;
        } catch (const Error &e) {
            if (e.kind() != ErrorKind::UpdateConflict || attempt == 3)
                throw;
        }
    }
}

QString failureText(const QString &sentence, const QString &className, const QString &message)
{
    return sentence + QStringLiteral("\n\n") + className + QLatin1Char('\n') + message;
}

class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

int currentPatientId(ClientDataSet *patients)
{
    return patients && patients->Active() && !patients->IsEmpty()
        ? patients->FieldByName(QStringLiteral("IDP")).AsInteger()
        : 0;
}

std::optional<platform::ui::Message> turnOnScheduleTriggers(platform::db::Connection &connection)
{
    // An older program killed in its restore of the schedule left the
    // triggers off for every workstation: bookings went unchecked and
    // unlogged until now.
    QString text;
    platform::ui::MessageIcon icon = platform::ui::MessageIcon::Warning;
    try {
        if (ScheduleScriptRoutines(connection).TurnOnLeftOffTriggers().isEmpty())
            return std::nullopt;
        text = QStringLiteral("Проверки записи на приём и журнал записи в расписании были выключены (восстановление "
                              "расписания было прервано) и теперь включены снова. Записи на приём, сделанные за это "
                              "время, не проверялись.");
    } catch (const std::exception &e) {
        icon = platform::ui::MessageIcon::Error;
        text = QStringLiteral("Проверки записи на приём в расписании выключены, и включить их не удалось: ")
               + ExceptionMessage(e);
    }
    return platform::ui::Message{QGuiApplication::applicationDisplayName(), text, icon};
}

} // namespace

bool TDatamod::ConnectDatabases(const QString &backupPathMain, const QString &backupPathTab,
                                const QString &serverName, const QString & /*protocol*/,
                                const QString &adminPassword, const QString &mainDatabasePath,
                                const QString &tabDatabasePath, QString &errorText,
                                bool firstConnection)
{
    // Start from a clean state: no combined-database mark, both
    // connections closed.
    IsCombinedAgDb = IsCombinedPregDb = IsCombinedMiDb = IsCombinedRkvDb = false;
    m_userDataRead = false;
    errorText.clear();
    SQLConnectF1Tables.setName(QStringLiteral("STAT_TAB"));
    SQLConnection1.setName(QStringLiteral("STAT_MAIN"));
    QCoreApplication::processEvents();
    if (SQLConnection1.isConnected())
        SQLConnection1.disconnect();
    if (SQLConnectF1Tables.isConnected())
        SQLConnectF1Tables.disconnect();

    // The pattern loading components live for this call only.
    std::unique_ptr<QObject> patternOwner(new QObject);
    const auto patternChain = [&](const QString &providerName, const QString &sql) {
        auto *source = new ClientDataSet(patternOwner.get());
        source->SetConnection(&SQLConnection1);
        source->SetCommandText(sql);
        auto *provider = new DataSetProvider(providerName, source, patternOwner.get());
        auto *client = new ClientDataSet(patternOwner.get());
        client->setObjectName(providerName);
        client->SetConnection(&SQLConnection1);
        client->SetCommandText(sql);
        Q_UNUSED(provider);
        return client;
    };
    m_localPatternVisits = patternChain(QStringLiteral("dspPatternVisits"),
                                        QStringLiteral("SELECT * FROM VISITS_GET (:P_PATIENT_ID, :P_DATE_BEGIN)"));
    m_localPatternDiseases = patternChain(QStringLiteral("sdsPatternDiseases"),
                                          QStringLiteral("SELECT * FROM DISEASES_GET (:P_PATIENT_ID)"));
    m_localPatternServices = patternChain(QStringLiteral("sdsPatternServices"),
                                          QStringLiteral("select * from SERVICES where PATIENT_ID = :P_PATIENT_ID"));

    // Everything below runs under the wait cursor; any failure becomes the
    // connection error text.
    bool result = false;
    {
        WaitCursor wait;
        QCoreApplication::processEvents();
        try {
            // The connection parameters from the settings, then both attachments.
            connectStep4(serverName, adminPassword, mainDatabasePath, tabDatabasePath);
            // An update the updater left half-done is settled before anything
            // reads the database.
            if (firstConnection) {
                const core::UnfinishedUpdate settled = core::SettleUnfinishedUpdate(SQLConnection1.params());
                if (!settled.message.isEmpty())
                    Speak(platform::ui::Message{
                        QGuiApplication::applicationDisplayName(), settled.message,
                        settled.outcome == core::UnfinishedUpdate::Outcome::Failed ? platform::ui::MessageIcon::Error
                                                                                   : platform::ui::MessageIcon::Information});
            }
            BackupPathMain = backupPathMain;
            BackupPathTab = backupPathTab;
            SQLConnection1.connect();
            SQLConnectF1Tables.connect();

            // The login belongs to the first connection only.
            if (firstConnection) {
                m_loginReached = true;
                if (const auto login = registry().Link(links::LoginProcedure))
                    StartupSucceeded = login(*this);
            }
            // The login read them if it checked a user; nothing below
            // runs without them.
            OpenUserData();

            // The run-time datasets exist from the first connection on.
            createRuntimeComponents();
            AttachRuntimeEvents();

            // The books the patient card and its look-ups read.
            cdsInsur->Params()[0].SetAsInteger(0);
            for (const char *name : {"cdsSystemOptions", "cdsRegions", "cdsNPunkt", "cdsInsur", "cdsSocial",
                                     "cdsLgota", "cdsInvalid", "cdsDistricts", "cdsGroupsRisk", "cdsStreets",
                                     "cdsWPlaces", "cdsDrugGroups", "cdsOurHospitals"})
                dataSet(QString::fromLatin1(name))->Open();
            cdsOurHospitals->SetLogChanges(false);

            // PATIENT_AU0 off, committed on its own before anything that
            // depends on it.
            switchPatientIdTrigger(SQLConnection1, false);
            if (firstConnection)
                if (const auto told = turnOnScheduleTriggers(SQLConnection1))
                    Speak(*told);

            // The current clinic decides which combined database this is.
            setupCurrentClinic();
            IsCombinedAgDb = CurrentLpuCode == 99990099;
            IsCombinedPregDb = CurrentLpuCode == 99990199;
            IsCombinedMiDb = CurrentLpuCode == 99990299;
            IsCombinedRkvDb = CurrentLpuCode == 99990399;

            // The main window attaches it again.
            cdsPatient->AfterScroll = nullptr;

            // Patients and their visit chains.
            loadPatientDataSets();
            // The pattern visit needs the loading components made above.
            rebuildPatternVisit();

            // Connected; the district check of the card needs the houses count.
            result = true;
            HousesCount = SQLConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM  HOUSES")).toInt();
        } catch (const Error &e) {
            errorText = failureText(QStringLiteral("Ошибка при соединении с БД: "), e.kindName(), e.message());
        } catch (const std::exception &e) {
            errorText = failureText(QStringLiteral("Ошибка при соединении с БД: "), QStringLiteral("Exception"),
                                    QString::fromUtf8(e.what()));
        }
    }

    // The pattern loading components go, whatever happened.
    m_localPatternVisits = m_localPatternDiseases = m_localPatternServices = nullptr;
    patternOwner.reset();
    if (HospitalLpuCode == 0)
        HospitalLpuCode = CurrentLpuCode;
    return result;
}

void TDatamod::OpenUserData()
{
    if (m_userDataRead)
        return;
    cdsUsers->Open();
    cdsUserTypes->Open();
    createUserRights();
    FcdsUserRights->Close();
    FcdsUserRights->Open();

    // The user-type names by id; a row whose id lies outside 0..4 has
    // no place and is left out.
    for (QString &name : UserTypeNames)
        name.clear();
    for (; !cdsUserTypes->Eof(); cdsUserTypes->Next()) {
        const int id = cdsUserTypes->FieldByName(QStringLiteral("F_ID_USER_TYPE")).AsInteger();
        if (id >= 0 && id < int(UserTypeNames.size()))
            UserTypeNames[size_t(id)] =
                cdsUserTypes->FieldByName(QStringLiteral("F_NAME_USER_TYPE")).AsString();
    }
    m_userDataRead = true;
}

void TDatamod::connectStep4(const QString &serverName, const QString &adminPassword,
                            const QString &mainDatabasePath, const QString &tabDatabasePath)
{
    // The sections keep the driver's settings (character set, isolation,
    // lock waiting); the connection layer always works that way, so only
    // the four entries the connection sets matter here.
    const auto params = [&](const QString &path) {
        platform::db::ConnectionParams p;
        p.server = serverName;
        p.database = path;
        p.user = DatabaseUser.trimmed().isEmpty() ? kLegacyDatabaseUser : DatabaseUser.trimmed();
        p.password = adminPassword;
        return p;
    };
    ServerName = serverName;
    AdminPassword = adminPassword;
    MainDatabasePath = mainDatabasePath;
    TabDatabasePath = tabDatabasePath;
    SQLConnection1.setParams(params(mainDatabasePath));
    SQLConnectF1Tables.setParams(params(tabDatabasePath));
}

void TDatamod::setupCurrentClinic()
{
    CurrentLpuFullName = m_statIni.ReadString(kMyHospital, kNameHospital, kDefaultHospitalName);
    const QString codeText = m_statIni.ReadString(kMyHospital, kKodHospital, QStringLiteral("1"));
    bool ok = false;
    const int code = codeText.trimmed().toInt(&ok);
    if (!ok)
        throw Error(ErrorKind::Conversion,
                    QStringLiteral("'%1' не является целым числом").arg(codeText));
    CurrentLpuCode = code;

    // The window's handlers must not see these changes; they come back
    // however this ends.
    ClientDataSet &h = *cdsOurHospitals;
    struct Detached
    {
        ClientDataSet &ds;
        ClientDataSet::Handler beforeInsert, beforeEdit, afterPost, afterCancel;
        explicit Detached(ClientDataSet &d)
            : ds(d), beforeInsert(std::exchange(d.BeforeInsert, nullptr)),
              beforeEdit(std::exchange(d.BeforeEdit, nullptr)), afterPost(std::exchange(d.AfterPost, nullptr)),
              afterCancel(std::exchange(d.AfterCancel, nullptr))
        {
        }
        ~Detached()
        {
            ds.BeforeInsert = beforeInsert;
            ds.BeforeEdit = beforeEdit;
            ds.AfterPost = afterPost;
            ds.AfterCancel = afterCancel;
        }
    } detached(h);

    const auto field = [&h](const char *name) -> platform::db::Field & {
        return h.FieldByName(QString::fromLatin1(name));
    };
    const auto writeKeys = [this](const QString &name, int kod) {
        m_statIni.WriteString(kMyHospital, kNameHospital, name);
        m_statIni.WriteString(kMyHospital, kKodHospital, QString::number(kod));
    };
    const auto takeRow = [&] {
        CurrentLpuId = field("F_ID_OUR_HOSPITALS").AsInteger();
        CurrentLpuKind = field("F_VID").AsString();
        CurrentLpuFullName = field("F_FULL_NAME").AsString();
        CurrentLpuShortName = field("F_NAME").AsString();
        CurrentLpuInn = field("F_INN_KOD").AsString();
        CurrentLpuKpp = field("F_KPP_KOD").AsString();
        CurrentLpuRegNum = field("F_REGNUM").AsString();
    };
    const auto appendDefault = [&] {
        h.Append();
        field("F_KOD").SetAsInteger(1);
        // The name is the full name: the short-name column holds the
        // clinic's OGRN, which nobody has entered yet.
        field("F_FULL_NAME").SetAsString(kDefaultHospitalName);
        field("F_ID_OUR_HOSPITALS").SetAsInteger(0);
        field("F_CURRENT_SELECTED").SetAsInteger(1);
    };
    const auto becomeDefault = [&](const QString &shortName) {
        CurrentLpuId = 0;
        CurrentLpuCode = 1;
        CurrentLpuFullName = kDefaultHospitalName;
        CurrentLpuKind.clear();
        CurrentLpuShortName = shortName;
        writeKeys(kDefaultHospitalName, 1);
    };

    if (h.Locate(QStringLiteral("F_KOD"), code)) {
        takeRow();
        h.Edit();
        field("F_CURRENT_SELECTED").SetAsInteger(1);
        h.Post();
    } else {
        appendDefault();
        if (ClinicRoutines(*this).InsertOurHospital(false)) {
            h.Post();
            becomeDefault(CurrentLpuShortName);
        } else {
            h.Cancel();
            if (h.Locate(QStringLiteral("F_ID_OUR_HOSPITALS"), 0)) {
                takeRow();
                CurrentLpuCode = field("F_KOD").AsInteger();
                writeKeys(CurrentLpuFullName, CurrentLpuCode);
            } else {
                appendDefault();
                h.Post();
                becomeDefault(QStringLiteral("0"));
            }
        }
    }
    CurrentLpuSetByConnection = true;
}

void TDatamod::ReopenVisits(int patientId, const QString &firstDateText)
{
    cdsVisit->Close();
    bindVisits(patientId, firstDateText);
    cdsVisit->Open();
}

void TDatamod::bindVisits(int patientId, const QString &firstDateText)
{
    cdsVisit->Params()[0].SetAsInteger(patientId);
    cdsVisit->Params()[1].SetAsDate(platform::text::parseDate(firstDateText.trimmed()));
}

void TDatamod::setPatientIdTo(ClientDataSet &ds, const QString &indexName, const QString &indexFields,
                              int patientId)
{
    ds.Close();
    ds.Params()[0].SetAsInteger(patientId);
    if (!ds.IndexExists(indexName))
        ds.AddIndex(indexName, indexFields);
    ds.SetIndexName(indexName);
    ds.Open();
}

void TDatamod::loadPatientDataSets()
{
    // The whole register, or its first row when the workstation lists
    // patients one by one.
    cdsPatient->Close();
    if (ListPatients) {
        sdsPatient->SetCommandText(IsHospitalWorkplace ? QStringLiteral("select * from PATIENT where IS_STAC > 0")
                                                       : QStringLiteral("select * from PATIENT"));
        cdsPatient->Open();
        if (!cdsPatient->IndexExists(QStringLiteral("PATIENT_IND")))
            cdsPatient->AddIndex(QStringLiteral("PATIENT_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"),
                                 platform::db::IxCaseInsensitive);
        cdsPatient->SetIndexName(QStringLiteral("PATIENT_IND"));
    } else {
        sdsPatient->SetCommandText(QStringLiteral("select first 1 * from PATIENT"));
        cdsPatient->SetIndexName(QString());
        cdsPatient->Open();
    }
    const int idp = currentPatientId(cdsPatient);

    // Pregnancy visits of the current patient. Its after-edit handler
    // (cdsVisitsAGAfterEdit) joins with the dataset events.
    FcdsVisitPREG->Close();
    if (FcdsVisitPREG->Params().Count() == 0)
        FcdsVisitPREG->Params().CreateParam(FieldType::Integer, QStringLiteral("P_PATIENT_ID"));
    FcdsVisitPREG->Params()[0].SetAsInteger(idp);
    FcdsVisitPREG->Open();

    // Ambulance calls: parameters only, the calls window opens them.
    auto &calls = FcdsSMPCalls->Params();
    calls.ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2006, 10, 10));
    calls.ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(0);
    calls.ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(0);

    // The current patient's visits from today, in handle order.
    cdsVisit->SetFiltered(false);
    cdsVisit->SetFilter(QStringLiteral("VISIT_IS_AG = 1"));
    ReopenVisits(idp, platform::text::formatDate(QDate::currentDate()));
    if (!cdsVisit->IndexExists(QStringLiteral("VISIT_IN_HANDLE_IND")))
        cdsVisit->AddIndex(QStringLiteral("VISIT_IN_HANDLE_IND"), QStringLiteral("F_HANDLE_ID;F_DATE_VISIT;F_ID"));
    cdsVisit->SetIndexName(QStringLiteral("VISIT_IN_HANDLE_IND"));

    // The register visits of the current patient. FcdsVisitsMI's
    // after-edit handler joins with the dataset events.
    setPatientIdTo(*cdsVisitsAG, QStringLiteral("VISIT_AG_DATE_VISIT"), QStringLiteral("DATE_VISIT"), idp);
    setPatientIdTo(*FcdsVisitsMI, QStringLiteral("VISIT_MI_DATE_VISIT"), QStringLiteral("DATE_VISIT"), idp);
    setPatientIdTo(*FcdsVisitsRKV, QStringLiteral("VISIT_RKV_IDV"), QStringLiteral("IDV"), idp);
}

void TDatamod::rebuildPatternVisit()
{
    if (PatternPatientId <= 0 || PatternVisitId <= 0 || PatternHandleId <= 0)
        return;
    const auto reset = [this] { PatternPatientId = PatternVisitId = PatternHandleId = 0; };
    ClientDataSet &visits = *m_localPatternVisits;
    visits.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(PatternPatientId);
    visits.Params().ParamByName(QStringLiteral("P_DATE_BEGIN")).SetAsDate(QDate());
    visits.Open();
    if (visits.IsEmpty()) {
        reset();
        return;
    }
    visits.AddIndex(QStringLiteral("PAT_VISITS_IND"), QStringLiteral("F_HANDLE_ID;F_RESULT_KOD;F_DATE_VISIT;F_ID"));
    visits.SetIndexName(QStringLiteral("PAT_VISITS_IND"));
    const auto child = [this](ClientDataSet &ds, const QString &index, const QString &fields) {
        ds.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(PatternPatientId);
        ds.Open();
        ds.AddIndex(index, fields);
        ds.SetIndexName(index);
    };
    child(*m_localPatternDiseases, QStringLiteral("PAT_DISEASES_IND"), QStringLiteral("F_VISIT_ID;F_ID"));
    child(*m_localPatternServices, QStringLiteral("PAT_SERVICES_IND"), QStringLiteral("IDV;IDS"));
    // A range moves a dataset's cursor and fires its own scroll, so the
    // children are narrowed from the visits' scroll.
    visits.AfterScroll = [this](ClientDataSet &) {
        LocalPatternVisitsAfterScroll(*m_localPatternDiseases);
        LocalPatternVisitsAfterScroll_2(*m_localPatternServices);
    };
    if (!visits.Locate(QStringLiteral("F_ID"), PatternVisitId)) {
        reset();
        return;
    }
    InitPatternStore(visits, *m_localPatternDiseases, *m_localPatternServices);
    CopyToPatternStore(visits, *m_localPatternDiseases, *m_localPatternServices);
}

void TDatamod::DisconnectDatabases()
{
    const bool mainConnected = SQLConnection1.isConnected();
    try {
        // Every dataset of the module closes (the original did so only
        // while the program had the focus).
        for (ClientDataSet *ds : findChildren<ClientDataSet *>(QString(), Qt::FindDirectChildrenOnly))
            if (ds->Active())
                ds->Close();
        if (mainConnected) {
            switchPatientIdTrigger(SQLConnection1, true);
            SQLConnection1.disconnect();
        }
        if (SQLConnectF1Tables.isConnected())
            SQLConnectF1Tables.disconnect();
    } catch (const Error &e) {
        Speak(platform::ui::Message{
            QGuiApplication::applicationDisplayName(),
            failureText(QStringLiteral("DisConnect Error:"), e.kindName(), e.message())});
    }
}
