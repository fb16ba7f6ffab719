// The data module against databases built from the reference scripts: the
// first connection, its components, what it loads, and disconnection.
#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/Registry.h"

#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/OtherDesk.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

#include <memory>

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::testing::RowBuilder;
using platform::db::testing::TestDatabase;
using platform::text::IniFile;

namespace {

// Starts the module on freshly built databases. A test arranges the settings and rows first, calls
// start(), and then looks at the module, the message boxes and the database.
class DatamodConnectTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        // The connection tests read the boxes they expect and leave the rest.
        checkMessages = false;
        DatamodTest::SetUp();
    }
    // The module connects with no login step.
    void start() { startWithoutLogin(); }
    // The first name is the same for everyone, so only the surname and key distinguish these
    // patients.
    int addPatient(int idp, const QString &lastName)
    {
        core::testing::PatientRow(main(), idp).name(lastName, QStringLiteral("Иван")).insert();
        return idp;
    }
    // `handle` ties visits into one case: visits of a patient with the same handle belong
    // together.
    void addVisit(int idv, int idp, int handle, const QDate &date)
    {
        core::testing::VisitRow(main(), idv, idp).handle(handle).date(date).insert();
    }
    QVariant triggerInactive()
    {
        // Read from the database's own catalogue: 1 means that the trigger is switched off, 0 (or
        // NULL, which toInt() also makes 0) that it is on.
        return main().scalar(QStringLiteral(
            "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PATIENT_AU0'"));
    }
};

// The Parts' component names, by kind.
const char *const kDataSets[] = {
    // patients, visits, documents, registers, analyses
    "cdsPatient", "sdsPatient", "cdsPatientConstParams", "sdsPatientConstParams", "cdsHouses", "sdsHouses",
    "qryHousesNumber", "cdsEarlier", "sdsEarlier", "sdsThisPatient", "cdsVisit", "qryVisits", "cdsDiseases",
    "qryDiseases", "sdsThisDisease", "cdsServ", "sdsServ", "cdsRecepts", "sdsRecepts", "cdsActionsPat",
    "qryActionsPat", "cdsNotice", "sdsNotice", "cdsOneTable", "qryOneTable", "cdsImp", "sdsImp",
    "cdsDispensary", "sdsDispensary", "cdsDispEndReason", "sdsDispEndReason", "cdsVisitsAG", "sdsVisitsAG",
    "cdsAGDrugs", "sdsAGDrugs", "cdsAGDiff", "sdsAGDiff", "cdsAGHosp", "sdsAGHosp", "cdsAGInvalid",
    "sdsAGInvalid", "cdsReabMI", "sdsReabMI", "cdsPreg", "sdsPreg", "cdsAnal", "qryAnal", "cdsAPar", "sdsAPar",
    "cdsAself", "sdsAself",
    // books, settings, report tables, scratch
    "cdsRegions", "cdsNPunkt", "cdsStreets", "cdsDistricts", "cdsSocial", "cdsLgota", "cdsInvalid",
    "cdsGroupsRisk", "cdsHealthGroup", "cdsMedActions", "cdsHospital", "cdsDepart", "cdsVisitPurpopes",
    "cdsVisitPlaceService", "cdsPaymentKind", "cdsResult", "cdsTrauma", "cdsSpPreg", "cdsLabC", "cdsPlaceV",
    "cdsCircs", "cdsProfilk", "cdsMisc", "cdsAnGroup", "cdsDrugGroups", "cdsProfession", "cdsDoctor", "cdsRef",
    "cdsIndices", "cdsUsl", "cdsInd", "cdsInsur", "cdsWPlaces", "cdsWorkKind", "cdsWorkCond", "cdsWCData",
    "cdsDrugs", "sdsDrugs", "cdsFak", "cdsOtdel", "cdsStandart", "cdsMOF", "sdsMOF", "cdsFilter", "sdsFilter",
    "cdsOurHospitals", "cdsSystemOptions", "cdsUsers", "cdsUserTypes", "cdsInitialValues", "cdsF1Tables",
    "qryF1Tables", "sdsReport", "quCAT", "quSBR", "quGetTABCat", "SimpleDataSet", "cdsTempTAB", "sdsTempTAB",
    "sdsTemp", "cdsTemp", "sdsNakedSQL", "cdsF39", "sdsF39", "cdsRees", "sdsReestr", "sdsReeLR",
    // run-time
    "FcdsUserRights", "FcdsMyAnal", "FcdsTezaurusTree", "FcdsTezaurusData", "FsdsTezaurusData", "FcdsDHPaterns",
    "FsdsDHPaterns", "FcdsStac", "FcdsStacOper", "FcdsStacServ", "FcdsStacOperDiffRef", "FcdsStacOperDiffs",
    "FcdsDrugIntolerance", "FcdsVisitsRKV", "FcdsVisitsMI", "FcdsVisitPREG", "FcdsHList", "FcdsMO", "FcdsWork2",
    "FcdsDD", "FcdsCov", "FcdsSMPCalls", "FcdsNPunktKLADR", "FcdsStreetKLADR", "FcdsNPunktKLADROne",
    "FcdsStreetKLADROne", "FcdsTarif", "FcdsTarifusl", "FcdsDolg", "FcdsTarifst", "FcdsTarifDF", "FcdsTarifdd",
    "FcdsKsgspr", "FcdsVUZ", "FcdsCallsHome", "FsdsCallsHomeOpen", "PatternVisits", "PatternDiseases",
    "PatternServices", "PatternDDCards", "PatternExamCards"};

// Looked up by provider(), whatever the prefix: FsdsNPunktKLADROne and FsdsStreetKLADROne are
// providers as well.
const char *const kProviders[] = {
    "dspPatients", "dspPatientConstParams", "dspHouses", "dspEarlier", "dspVisit", "dspDiseases", "dspServ",
    "dspRecepts", "dspActionsPat", "dspNotice", "dspOneTable", "dspImp", "dspDispensary", "dspDispEndReason",
    "dspVisitsAG", "dspAGDrugs", "dspAGDiff", "dspAGHosp", "dspAGInvalid", "dspReabMI", "dspPreg", "dspAnal",
    "dspAPar", "dspAself", "dspRef", "dspIndices", "dspUsl", "dspInd", "dspWorkCond", "dspF1Tables",
    "dspReports", "dspTempTAB", "dspTemp", "dspF39", "dspRees", "FdspUserRights", "FdspMyAnal",
    "FdspTezaurusTree", "FdspTezaurusData", "FdspDHPaterns", "FdspStac", "FdspStacOper", "FdspStacServ",
    "FdspStacOperDiffRef", "FdspStacOperDiffs", "FdspDrugIntolerance", "FdspVisitsRKV", "FdspVisitMI",
    "FdspVisitPREG", "FdspHList", "FdspMO", "FdspWork2", "FdspDD", "FdspCov", "FdspSMPCalls",
    "FdspNPunktKLADR", "FdspStreetKLADR", "FsdsNPunktKLADROne", "FsdsStreetKLADROne", "FdspTarif",
    "FdspTarifusl", "FdspDolg", "FdspTarifst", "FdspTarifDF", "FdspTarifdd", "FdspKsgspr", "FdspVUZ",
    "FdspCallsHome"};

const char *const kDataSources[] = {
    "dsPatients", "dsPatientConstParams", "dsEarlier", "dsVisit", "dsDiseases", "dsServ", "dsRecepts",
    "dsActionsPat", "dsNotice", "dsImp", "dsDispensary", "dsVisitAG", "dsAGDrugs", "dsPreg", "dsAnal", "dsAself",
    "dsRegions", "dsInval", "dsDoctor", "dsIndices", "dsInd", "dsInsur", "dsWPlaces", "dsWorkKind", "dsDrugs",
    "dsFak", "dsOtdel", "dsStandart", "dsMOF", "dsFilter", "dsOurHospitals", "dsUsers", "dsInitialValues",
    "dsTarif", "dsTarifusl", "dsTarifst", "dsTarifDF", "dsTarifdd", "dsKsgspr", "dsDolg", "dsCallsHome", "dsZNO",
    "dsCov", "dsCat", "dsF39", "dsReabMI", "dsCtrl"};

// Being listed means only that the component exists. Whether its procedure can be prepared against
// the schema is checked separately, and spBuildVedrisData is listed here although it can't be.
const char *const kStoredProcs[] = {
    "spIDPatient", "spIDHouses", "spIDVisit", "spIDDiseases", "spIDServices", "spGenIDRecepts", "spGenNumRec",
    "spIDActionsPat", "spIDNotice", "spIDDispensary", "spIDAGDrugs", "spIDAGDiff", "spIDAGHosp",
    "spIDAGInvalid", "spIDAnal", "spIDApar", "spIDAself", "spIDRegions", "spIDNPunkt", "spIDStreets",
    "spIDDistricts", "spIDsocial", "spIDlgota", "spIDInval", "spIDGroupsRisk", "spIDHealthGroup", "spIDActions",
    "spIDHospital", "spIDDepart", "spIDVisitPurpopes", "spIDVisitPlaceService", "spIDPaymentKind", "spIDResult",
    "spIDTrauma", "spIDPreg", "spIDLabC", "spIDPlaceV", "spIDCircs", "spIDProfilk", "spIDMisc", "spIDAnGroup",
    "spIDDrugGroups", "spIDProfession", "spIDDoctor", "spInsRef", "spDelRef", "spInsIndices", "spInsMKB",
    "spInsUsl", "spUpdUsl", "spDelUsl", "spInsInd", "spGenIDInd", "spIDInsur", "spIDWPlaces", "spWPlaceFind", "spIDWorkKind", "spIDWCData",
    "spIDDrugs", "spFindDrug", "spIDFak", "spIDOtdel", "spIDStandart", "spIDOurHospitals", "spIDUsers",
    "spInitialIns", "spIDTarif", "spIDTarifusl", "spIDTarifst", "spIDTarifDF", "spIDTarifdd", "spIDDolg",
    "spIDCallsHome", "spIDNar", "spUpdCatBlob", "spUpdIsInUse", "spInsSBR", "spSBRUpdNPP", "spRenumSBR",
    "spDeleteSBR", "spUpdSBRName", "spUpdateNPPLevSBR", "spUpdateLevSBR", "spDeleteCAT", "spInsertCAT",
    "spRenumCAT", "spCatUpdNPP", "spBuildVedrisData", "spPrikend", "FspInsTezaurusTree", "FspUpdTezaurusTree",
    "FspDelTezaurusTree", "FspID_TezaurusData", "FspID_DHPaterns", "FspIDStac", "FspIDStacOper",
    "FspIDStacServ", "FspID_StacOperDiffRef", "FspID_StacOperDiffs", "FspID_DrugIntolerance", "FspIDReab",
    "FspID_HList", "FspID_MO", "FspID_DD", "FspID_SMP", "FspID_VUZ", "FspVUZFind"};

// Goes through one whole life of the module: start, components by name, statements against the
// schema, disconnection, and a second connection of the same object. The order matters, as later
// steps use what the earlier ones left open.
TEST_F(DatamodConnectTest, FirstConnectionBuildsOpensAndDisconnects)
{
    start();
    ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(dm->IsConnected());
    EXPECT_TRUE(dm->LoginReached());
    EXPECT_TRUE(StartupSucceeded);
    EXPECT_EQ(dm->SQLConnection1.name(), QStringLiteral("STAT_MAIN"));
    EXPECT_EQ(dm->SQLConnectF1Tables.name(), QStringLiteral("STAT_TAB"));

    // Missing names are gathered from all four lists, so one run reports every component that
    // can't be found instead of stopping at the first.
    QStringList missing;
    for (const char *n : kDataSets)
        if (!dm->dataSet(QString::fromLatin1(n)))
            missing << QString::fromLatin1(n);
    for (const char *n : kProviders)
        if (!dm->provider(QString::fromLatin1(n)))
            missing << QString::fromLatin1(n);
    for (const char *n : kDataSources)
        if (!dm->dataSource(QString::fromLatin1(n)))
            missing << QString::fromLatin1(n);
    for (const char *n : kStoredProcs)
        if (!dm->storedProc(QString::fromLatin1(n)))
            missing << QString::fromLatin1(n);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
    // A data source can exist without being joined to anything; this takes one pair and checks the
    // link itself.
    EXPECT_EQ(dm->dataSource(QStringLiteral("dsTarif"))->DataSet(), dm->dataSet(QStringLiteral("FcdsTarif")));

    // Every statement against the schema; the module's parameters (NULL or
    // their initial values) are enough to run each.
    QStringList failed;
    // Only the module's direct children are taken, so datasets that belong to other objects inside
    // it are left out.
    for (ClientDataSet *ds : dm->findChildren<ClientDataSet *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A dataset that is already open has proved its statement, and closing it here would
        // disturb the checks below. One with neither a statement nor a provider has nothing to
        // run.
        if (ds->Active() || (ds->CommandText().isEmpty() && !dm->ProviderOf(ds)))
            continue;
        // With a provider the statement is that of the provider's source; when that is still
        // empty, it is to be filled in at run time and can't be opened yet.
        if (auto *p = dm->ProviderOf(ds); p && p->DataSet()->CommandText().isEmpty())
            continue;
        try {
            // Closed again at once: only the statement is on trial, and the module should be left
            // as the start made it.
            ds->Open();
            ds->Close();
        } catch (const std::exception &e) {
            // The dataset's name goes with the error, since the loop carries on and the failures
            // are shown together at the end.
            failed << ds->objectName() + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();

    QStringList badProcs;
    for (StoredProc *sp : dm->findChildren<StoredProc *>(QString(), Qt::FindDirectChildrenOnly)) {
        try {
            // Preparing checks the procedure's name and parameters against the schema without
            // running it, so no generator moves and nothing is inserted or deleted.
            sp->Prepare();
        } catch (const std::exception &) {
            badProcs << sp->objectName();
        }
    }
    // The list must be exactly this. A further procedure that fails breaks the test, and so does
    // this one once it can be prepared; the expected list then has to change with it.
    EXPECT_EQ(badProcs, QStringList{QStringLiteral("spBuildVedrisData")});

    // The print convention: the source's parameter reaches the client
    // dataset once it is switched to that provider.
    ClientDataSet *report = dm->dataSet(QStringLiteral("sdsReport"));
    // Set on the source dataset, not on cdsF1Tables: the client dataset has to get its value
    // through the provider it is switched to on the next lines.
    report->Params().ParamByName(QStringLiteral("P_STAT")).SetAsString(QStringLiteral("Талон"));
    ClientDataSet *f1 = dm->dataSet(QStringLiteral("cdsF1Tables"));
    dm->SetProviderName(f1, QStringLiteral("dspReports"));
    f1->Open();
    // No report rows exist in a new database, but the columns must be known even so, as KODELMT on
    // the next line shows.
    EXPECT_TRUE(f1->IsEmpty());
    EXPECT_NE(f1->FindField(QStringLiteral("KODELMT")), nullptr);

    // While the module is connected the patient-id trigger is off; the same query after the
    // disconnection has to give 0.
    EXPECT_EQ(triggerInactive().toInt(), 1);
    // The test's connection, which has just been used for the query, is closed first so that it
    // holds nothing when the module switches the trigger back on.
    own.disconnect();
    dm->DisconnectDatabases();
    EXPECT_FALSE(dm->IsConnected());
    EXPECT_FALSE(dm->cdsPatient->Active());
    EXPECT_FALSE(f1->Active());
    EXPECT_EQ(triggerInactive().toInt(), 0);
    EXPECT_TRUE(messages.records().empty());

    // Database administration connects again: the same run-time components.
    own.disconnect();
    // The address is kept to show below that connecting again uses the existing component and
    // doesn't make a second one.
    ClientDataSet *preg = dm->FcdsVisitPREG;
    QString error;
    EXPECT_TRUE(dm->ConnectDatabases({}, {}, {}, {}, {}, mainDb->path(), tabDb->path(), error, false));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(dm->FcdsVisitPREG, preg);
    // Comparing the pointer alone wouldn't reveal a duplicate added beside the old component;
    // counting the children by name does.
    EXPECT_EQ(dm->findChildren<ClientDataSet *>(QStringLiteral("FcdsVisitPREG")).size(), 1);
    EXPECT_TRUE(dm->FcdsVisitPREG->Active());
    // The second connection switches the trigger off again, just as the first did.
    EXPECT_EQ(triggerInactive().toInt(), 1);
}

// The same wrong path is tried twice, and both ways must end alike: one error box, no login step
// and a failed start.
TEST_F(DatamodConnectTest, BadDatabasePathShowsOneErrorAndFailsStartup)
{
    // The folder doesn't exist either, and its name isn't Latin, so the path also has to come
    // through the settings file unharmed.
    const QString missing = QDir(home.path()).filePath(QStringLiteral("нет/STAT.FDB"));
    // Embedded, and through a server (none listens there, or it refuses).
    for (const QString &server : {QString(), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(server.toStdString());
        messages.clear();
        // Set to true beforehand, because the first pass leaves it false and the second would then
        // pass without proving anything.
        StartupSucceeded = true;
        writeVexa(missing);
        // An empty server name means that the file is opened directly; with a name the connection
        // goes through that server.
        IniFile(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")))
            .WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), server);
        start();
        EXPECT_FALSE(dm->IsConnected());
        EXPECT_FALSE(StartupSucceeded);
        EXPECT_FALSE(dm->LoginReached());
        // The values tried stay in the module.
        EXPECT_EQ(dm->MainDatabasePath, missing);
        EXPECT_EQ(dm->SQLConnection1.params().connectionString(),
                  server.isEmpty() ? missing : server + QLatin1Char(':') + missing);
        // Asserted, not just expected, since front() on an empty list below would be undefined.
        ASSERT_EQ(messages.records().size(), 1u);
        const auto &box = messages.records().front();
        EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(box.icon, platform::ui::MessageIcon::Error);
        // Only the beginning is compared: the heading and the error's class are the program's own,
        // while what follows comes from the database library and differs between the two ways.
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Ошибка при соединении с БД: \n\nEDatabaseError\n")))
            << box.text.toStdString();
        EXPECT_EQ(dm->LastConnectionError, box.text);
        // The module goes within the pass, so the next start() doesn't meet the one whose
        // connection failed.
        dm.reset();
    }
}

// The start looks for the clinic whose code is in the workstation's settings and falls back on the
// main clinic, the row with key 0. Each case starts from a new database with at most one clinic in
// it.
TEST_F(DatamodConnectTest, CurrentClinicFromTheWorkstationOrTheMainClinic)
{
    // `iniCode` is what the settings ask for and `rowId` with `rowCode` what the database holds;
    // the `want` fields are the outcome, and `marked` says whether the chosen clinic's row ends up
    // with F_CURRENT_SELECTED at 1.
    struct Case
    {
        const char *name;
        int iniCode;
        int rowId, rowCode; // -1: no row in OUR_HOSPITALS
        int wantCode, wantId;
        const char *wantName;
        int wantRowsWithId0;
        bool marked;
    };
    // In the first two cases code 57 is nowhere in the table, so the result is key 0: with code 1
    // when the row has to be written, with code 5 when a row is already there. In the third, code
    // 12 is found and its key 3 is taken.
    const Case cases[] = {
        // no row: the main clinic is written with code 1
        {"fallback", 57, -1, -1, 1, 0, "Главное ЛПУ", 1, true},
        // a row with key 0 but another code: the insert is refused, that row is taken
        {"main row", 57, 0, 5, 5, 0, "Поликлиника 5", 1, false},
        // the workstation's code is there: taken as it is
        {"known", 12, 3, 12, 12, 3, "Поликлиника 12", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each pass, so that a clinic written by the case before can't be
        // found; the settings are then pointed at its path.
        mainDb = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        writeVexa(mainDb->path());
        stat().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), QString::number(c.iniCode));
        // A negative key leaves the table empty. Otherwise the row goes in unmarked, so a mark of
        // 1 seen later was made by the start.
        if (c.rowId >= 0)
            RowBuilder(main(), QStringLiteral("OUR_HOSPITALS"))
                .set(QStringLiteral("ID_OUR_HOSPITALS"), c.rowId)
                .set(QStringLiteral("KOD_HOSPITAL"), c.rowCode)
                .set(QStringLiteral("FULL_NAME"), QStringLiteral("Поликлиника %1").arg(c.rowCode))
                .set(QStringLiteral("CURRENT_SELECTED"), 0)
                .insert();
        start();
        ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
        EXPECT_EQ(CurrentLpuCode, c.wantCode);
        EXPECT_EQ(CurrentLpuId, c.wantId);
        EXPECT_EQ(CurrentLpuFullName, QString::fromUtf8(c.wantName));
        EXPECT_EQ(HospitalLpuCode, c.wantCode);
        // The row is found by the code expected to win, and its mark is compared with the case: 1
        // for "fallback" and "known", 0 for "main row".
        EXPECT_EQ(dm->cdsOurHospitals->Lookup(QStringLiteral("F_KOD"), c.wantCode,
                                              QStringLiteral("F_CURRENT_SELECTED")).toInt(),
                  c.marked ? 1 : 0);
        // Whatever the start did to the clinic's row must be stored by now, not left waiting in
        // the client dataset.
        EXPECT_EQ(dm->cdsOurHospitals->ChangeCount(), 0);
        // The module is ended before the settings and the table are read, so what is checked is
        // what lasts beyond it.
        dm.reset();
        // The code actually used replaces the one asked for: 57 becomes 1 in the first case and 5
        // in the second, and 12 stays.
        EXPECT_EQ(stat().ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), {}),
                  QString::number(c.wantCode));
        // Counts the rows with key 0: exactly one when the main clinic was used, whether written
        // or found, and none when the known clinic made it unnecessary.
        EXPECT_EQ(main().scalar(QStringLiteral("SELECT COUNT(*) FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 0"))
                      .toInt(),
                  c.wantRowsWithId0);
        if (c.rowId < 0) {
            // The main clinic's name is its full name; its OGRN stays to be entered.
            const auto r = main().query(QStringLiteral("SELECT FULL_NAME, SHORT_NAME FROM OUR_HOSPITALS"));
            ASSERT_EQ(r.rows.size(), 1u);
            EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("Главное ЛПУ"));
            EXPECT_TRUE(r.rows[0][1].toString().isEmpty());
        }
        // Closed before the next pass replaces `mainDb`, so this connection doesn't stay on a
        // database that is being dropped.
        own.disconnect();
        // A global that outlives the module; zeroed so that the next case can't pass on the value
        // this one left.
        HospitalLpuCode = 0;
    }
}

// A code that isn't a whole number isn't read as far as its digits go: "1a" doesn't become 1 but
// fails the start, with one box naming EConvertError.
TEST_F(DatamodConnectTest, NonNumericClinicCodeFailsTheConnection)
{
    stat().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), QStringLiteral("1a"));
    start();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records().front().text.contains(QStringLiteral("EConvertError")));
    EXPECT_FALSE(StartupSucceeded);
}

// The LIST_PATIENTS setting decides whether the start loads everybody in sorted order or one row
// without an index.
TEST_F(DatamodConnectTest, PatientListWholeOrFirstRow)
{
    addPatient(1, QStringLiteral("Яковлев"));
    // Lower case on purpose: by character code this name would sort after the capitals, so finding
    // it first proves that the index ignores case.
    addPatient(2, QStringLiteral("абрамов"));
    addPatient(3, QStringLiteral("Борисов"));
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        stat().WriteBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), whole);
        start();
        ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
        ClientDataSet &p = *dm->cdsPatient;
        // The visit datasets follow the current patient.
        EXPECT_EQ(dm->FcdsVisitPREG->Params()[0].AsInteger(), p.FieldByName(QStringLiteral("IDP")).AsInteger());
        if (whole) {
            EXPECT_EQ(p.RecordCount(), 3);
            // First() goes by this index and not by the order of insertion, in which Яковлев would
            // be first.
            EXPECT_EQ(p.IndexName(), QStringLiteral("PATIENT_IND"));
            p.First();
            EXPECT_EQ(p.FieldByName(QStringLiteral("LAST_NAME")).AsString(), QStringLiteral("абрамов"));
            EXPECT_FALSE(p.FindField(QStringLiteral("WW1"))->Visible);
        } else {
            // Three patients are stored, so a count of 1 shows that the list was limited; with a
            // single row there is nothing to sort.
            EXPECT_EQ(p.RecordCount(), 1);
            EXPECT_TRUE(p.IndexName().isEmpty());
        }
        dm.reset();
    }
}

// The names are held in an array of five places by type id. The test makes a gap in the table,
// adds an id beyond the array and leaves an old name behind, to see that the array ends up showing
// just the table.
TEST_F(DatamodConnectTest, UserTypeNamesByIdFromUserTypes)
{
    platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM USER_TYPES WHERE ID_USER_TYPE = 2"));
    main().execute(QStringLiteral("INSERT INTO USER_TYPES (ID_USER_TYPE, NAME_USER_TYPE) VALUES (7, 'Лишний')"));
    // Id 2 has no row any more, so this old text must be cleared by the start, not merely left
    // unwritten.
    UserTypeNames[2] = QStringLiteral("старое");
    start();
    ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
    // Place 2 is empty because its row was deleted, and the name of type 7 is nowhere, as places
    // run from 0 to 4.
    const std::array<QString, 5> want = {QStringLiteral("Администратор"), QStringLiteral("Врач"), QString(),
                                         QStringLiteral("Статистик"), QStringLiteral("Лаборант")};
    EXPECT_EQ(UserTypeNames, want);
}

// The pattern's patient, visit and case handle are kept in the settings, and the visit may have
// been deleted since. The start then has to drop all three ids together, not the visit's alone.
TEST_F(DatamodConnectTest, DeletedPatternVisitResetsThePatternIds)
{
    // The patient exists in both cases, so it is the missing visit alone that resets the ids.
    addPatient(10, QStringLiteral("Иванов"));
    addVisit(100, 10, 1, QDate(2024, 3, 5));
    addVisit(101, 10, 2, QDate(2024, 3, 6));
    addVisit(102, 10, 2, QDate(2024, 3, 7));
    struct Case
    {
        int visit, handle;
        bool kept;
    };
    // Visit 99 was never stored and stands for a deleted one; visit 102 is there, with the handle
    // 2 that it shares with 101.
    for (const Case &c : {Case{99, 2, false}, Case{102, 2, true}}) {
        SCOPED_TRACE(c.visit);
        IniFile ini = stat();
        ini.WriteInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_PATIENT_ID"), 10);
        ini.WriteInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_VISIT_ID"), c.visit);
        ini.WriteInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_HANDLE_ID"), c.handle);
        start();
        ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
        if (c.kept) {
            // The stored ids are kept, and the pattern datasets are opened on them, as the counts
            // below show.
            EXPECT_EQ(dm->PatternVisitId, 102);
            // The case's two visits, not the one of handle 1.
            EXPECT_EQ(dm->PatternVisits->RecordCount(), 2);
            EXPECT_EQ(dm->PatternDDCards->RecordCount(), 0);
        } else {
            // The patient's id goes to 0 as well, although patient 10 is still in the database.
            EXPECT_EQ(dm->PatternPatientId, 0);
            EXPECT_EQ(dm->PatternVisitId, 0);
            EXPECT_EQ(dm->PatternHandleId, 0);
        }
        dm.reset();
    }
}

// The two visits lie on either side of 2020, so the number of rows tells whether a starting date
// was applied.
TEST_F(DatamodConnectTest, ReopeningVisitsWithAnEmptyDatePassesNull)
{
    addPatient(20, QStringLiteral("Петров"));
    addVisit(200, 20, 1, QDate(2001, 5, 1));
    addVisit(201, 20, 2, QDate(2025, 5, 1));
    start();
    ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();
    // An empty text means no starting date. It has to reach the query as NULL, which lets both
    // visits through.
    dm->ReopenVisits(20, QString());
    EXPECT_TRUE(dm->cdsVisit->Params()[1].IsNull());
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 2);
    // The date is given as day, month, year. The visit of 2001 falls before it and only the one of
    // 2025 remains.
    dm->ReopenVisits(20, QStringLiteral("01.01.2020"));
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
}

} // namespace

namespace {

// Checks two kinds of key procedure: one that needs no input and gives a new id with a code, and
// one that works from a patient's id.
TEST_F(DatamodConnectTest, KeyGeneratorsThroughTheirStoredProcs)
{
    addPatient(30, QStringLiteral("Сидоров"));
    addVisit(300, 30, 1, QDate(2024, 1, 10));
    addVisit(301, 30, 4, QDate(2024, 2, 10));
    start();
    ASSERT_TRUE(dm->LastConnectionError.isEmpty()) << dm->LastConnectionError.toStdString();

    // An empty book: no rows, and the highest code in use is given as 1.
    EXPECT_TRUE(dm->dataSet(QStringLiteral("cdsRegions"))->IsEmpty());
    StoredProc *regions = dm->storedProc(QStringLiteral("spIDRegions"));
    regions->ExecProc();
    EXPECT_EQ(regions->ParamByName(QStringLiteral("F_KOD")).AsInteger(), 1);
    // The id comes from a generator, so its exact value isn't fixed; the test asks only for a
    // positive one.
    EXPECT_GT(regions->ParamByName(QStringLiteral("F_ID")).AsInteger(), 0);

    // Declared input: the patient's next case handle follows the highest.
    StoredProc *visit = dm->storedProc(QStringLiteral("spIDVisit"));
    // The input must be set before ExecProc(). The patient has two visits with handles 1 and 4, so
    // the answer 5 shows that it is the highest handle plus one, not the number of visits plus
    // one.
    visit->ParamByName(QStringLiteral("P_ID_PATIENT")).Value = 30;
    visit->ExecProc();
    EXPECT_EQ(visit->ParamByName(QStringLiteral("F_HANDLE_ID")).AsInteger(), 5);
}

} // namespace

// An older program killed in a restore of the schedule left the schedule's
// triggers off for every workstation: the next start turns them on and
// says so, once.
TEST_F(DatamodConnectTest, ScheduleTriggersLeftOffAreTurnedOnAtTheStart)
{
    // Counts how many of the schedule's six triggers are off. The names are in capitals because
    // the catalogue keeps unquoted names that way, and the comparison there is exact.
    const QString inactive = QStringLiteral(
        "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 AND RDB$TRIGGER_NAME IN "
        "('SCHEDULE_DETAIL_BD', 'SCHEDULE_DETAIL_BI', 'SCHEDULE_DETAIL_BU', 'SCHEDULE_MASTER_BD', "
        "'SCHEDULE_MASTER_BI', 'SCHEDULE_MASTER_BU')");
    // Three of the six are switched off. The name in small letters works here, since an unquoted
    // name in a statement is taken in capitals.
    for (const char *trigger : {"SCHEDULE_DETAIL_BI", "SCHEDULE_DETAIL_BU", "schedule_master_bd"})
        main().execute(QStringLiteral("alter Trigger %1 inactive").arg(QString::fromLatin1(trigger)));
    // Makes sure that the triggers really are off; without this, the 0 after the start would prove
    // nothing.
    ASSERT_EQ(main().scalar(inactive).toInt(), 3);

    start();
    ASSERT_TRUE(dm->IsConnected());
    // Asked through the module's own connection, the one that the start has used.
    EXPECT_EQ(dm->SQLConnection1.scalar(inactive).toInt(), 0);
    // Three triggers were off, but there is a single message for them all.
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("включены снова")))
        << messages.texts().first().toStdString();

    // The first start's message is cleared away, so that whatever is found after the second start
    // is its own.
    messages.clear();
    dm.reset();
    start();
    ASSERT_TRUE(dm->IsConnected());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// Every workstation switches the patient-id trigger off at its start and on
// at its end; two doing so at the same moment meet on the trigger. Another
// workstation's switch, caught half-done, is waited for and taken as made:
// this one starts (or ends) as if alone.
TEST_F(DatamodConnectTest, TwoWorkstationsStartingOrEndingAtOnceBothGoOn)
{
    // Makes the other workstation and leaves its switch of the trigger uncommitted, with the
    // commit already on its way. The caller has to keep the result until finish(), as the trigger
    // stays held in the meantime.
    const auto otherSwitches = [this](const char *state) {
        // Held by pointer because the committing thread refers to the object: returning the
        // pointer leaves the object at its address.
        auto other = std::make_unique<core::testing::OtherDesk>(mainDb->params());
        other->midSave([state](Connection &c) {
            c.execute(QStringLiteral("ALTER TRIGGER PATIENT_AU0\n%1 AFTER UPDATE POSITION 0")
                          .arg(QString::fromLatin1(state)));
        });
        // From here about 300 ms remain until the commit, so the caller has to begin its own
        // switch straight away to meet the trigger still held.
        other->commitSoon();
        return other;
    };

    // The other desk switches the trigger off, which is just what this start is about to do.
    auto starting = otherSwitches("INACTIVE");
    start();
    // Waits for the other desk's commit and throws here if that failed, so a fault on its side
    // isn't taken for one of the module's.
    starting->finish();
    EXPECT_TRUE(dm->IsConnected());
    EXPECT_TRUE(StartupSucceeded);
    EXPECT_TRUE(messages.records().empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Both desks asked for the same state, so the trigger is off whichever of them came last.
    EXPECT_EQ(triggerInactive().toInt(), 1);
    // This connection has just read the trigger; it is closed so that only the two desks meet on
    // it in the second half.
    own.disconnect();

    // The same meeting at the end of work: the other desk's uncommitted switch turns the trigger
    // on while this module disconnects.
    auto ending = otherSwitches("ACTIVE");
    dm->DisconnectDatabases();
    ending->finish();
    EXPECT_FALSE(dm->IsConnected());
    EXPECT_TRUE(messages.records().empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(triggerInactive().toInt(), 0);
}
