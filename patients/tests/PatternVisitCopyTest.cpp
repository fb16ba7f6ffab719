// The medical-examination pattern copied into another patient without the
// window: new ids and one new case, the patient's insurance, the pattern's
// dates and price, the cards by the doctor's speciality, and the stop at a
// visit already entered.
#include "core/routines/VisitRoutines.h"
#include "platform/db/testing/ByHand.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/OtherDesk.h"
#include "patients/PatternVisitCopy.h"
#include "platform/ui/Messages.h"

namespace {

using platform::db::ClientDataSet;
using core::testing::VisitRow;

// Holds one remembered pattern and two patients to copy it to. SetUp stores patient 1's case 7
// with its diagnoses, service and cards and then remembers it; patients 2 and 3 start with no
// visits, so whatever visits they have later come from the test.
class PatternVisitCopyTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        checkMessages = false;
        // Calls the set-up of DatamodTest directly, passing over the one in ConnectedDatamodTest,
        // then starts the module and checks the connection itself.
        DatamodTest::SetUp();
        // A fatal failure inside the called set-up ends just that function, so it has to be asked
        // about here before dm is used.
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
        row("DEPARTMENT").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        // Two specialities, otherwise alike, because the speciality of the visit's doctor decides
        // whether a copied visit gets cards.
        for (int spec : {10, 12})
            row("PROFESSION").set(QStringLiteral("ID"), spec).set(QStringLiteral("KOD"), spec)
                .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        core::testing::DoctorRow(db(), 1).name(QStringLiteral("Терапевтов")).department(1).speciality(10).insert();
        core::testing::DoctorRow(db(), 2).name(QStringLiteral("Окулистов")).department(1).speciality(12).insert();

        // The pattern's patient is given no policy here, so the policy found in the copies has to
        // come from the patient copied to.
        core::testing::PatientRow(db(), 1).name(QStringLiteral("Шаблонов"), QStringLiteral("Иван")).insert();
        // Both targets have the same insurance data, with values the pattern does not have, such
        // as company 5 against the 9 in the pattern's service.
        for (int idp : {2, 3})
            core::testing::PatientRow(db(), idp)
                .name(QStringLiteral("Новиков"), QStringLiteral("Пётр"))
                .policy(QStringLiteral("ЯБ"), QStringLiteral("123456"))
                .clinic(12)
                .set(QStringLiteral("COMPANY_KOD"), 5)
                .set(QStringLiteral("VPOLICY"), QStringLiteral("Новый ОМС"))
                .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 5, 1))
                .insert();
        // The case: visits 11 and 13 of the speciality-10 doctor, 12 of
        // speciality 12; 13 is the remembered visit with both cards.
        const auto visit = [this](int idv, int doctor, const QDate &date, int payment, double cost) {
            // All visits belong to patient 1 and share case 7. The input date, 10 February,
            // differs from each visit date, so a test can tell which of the two was copied.
            VisitRow(db(), idv, 1).handle(7).date(date).doctor(doctor)
                .set(QStringLiteral("PAYMENT"), payment)
                .set(QStringLiteral("COST"), cost)
                .set(QStringLiteral("DATE_INPUT"), QDate(2024, 2, 10))
                .insert();
        };
        // Visits 11 and 12 differ in payment kind and both have a price, which lets the price be
        // checked for kind 1 and for a kind above 1.
        visit(11, 1, QDate(2024, 2, 1), 1, 150);
        visit(12, 2, QDate(2024, 2, 2), 2, 80);
        visit(13, 1, QDate(2024, 2, 3), 1, 0);
        // One diagnosis for each visit. Number 102, on visit 12, is the one a later test replaces
        // with a refused code.
        core::testing::DiagnosisRow(db(), 101, 11, 1, QStringLiteral("Z00.0")).insert();
        core::testing::DiagnosisRow(db(), 102, 12, 1, QStringLiteral("H52.1")).insert();
        core::testing::DiagnosisRow(db(), 103, 13, 1, QStringLiteral("Z00.0")).insert();
        row("SERVICES").set(QStringLiteral("IDS"), 9000).set(QStringLiteral("IDV"), 12).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("KOD"), QStringLiteral("B01")).set(QStringLiteral("SMO"), 9).insert();
        // This card hangs on visit 13 alone. Its measurements and DU marks are filled in so that a
        // copy which failed to blank them would show.
        row("PAT_KARTA_DD").set(QStringLiteral("ID"), 500).set(QStringLiteral("IDP"), 1).set(QStringLiteral("IDV"), 13)
            .set(QStringLiteral("DAT_B_DD"), QDate(2024, 2, 1)).set(QStringLiteral("GR_ZDR"), 2)
            .set(QStringLiteral("WEIGHT"), 80).set(QStringLiteral("WEIGHT_IND"), 25).set(QStringLiteral("TALIA"), 90)
            .set(QStringLiteral("MKB1"), QStringLiteral("I10")).set(QStringLiteral("SAD"), 130)
            .set(QStringLiteral("DAD"), 85).set(QStringLiteral("DU1"), 1).set(QStringLiteral("DU3"), 1).insert();
        // GR_ZDR is 1 here and 2 in the other card, so a value taken from the wrong table would be
        // noticed.
        row("MEDOSM").set(QStringLiteral("ID"), 600).set(QStringLiteral("IDP"), 1).set(QStringLiteral("IDV"), 13)
            .set(QStringLiteral("DAT_B_DD"), QDate(2024, 2, 1)).set(QStringLiteral("WEIGHT"), 80)
            .set(QStringLiteral("HEIGHT"), 180).set(QStringLiteral("GR_ZDR"), 1).insert();
        rememberPattern();
    }
    void TearDown() override
    {
        // A handler may hold references to locals of a test that has ended, so it is dropped
        // before the module is taken down. When set-up stopped early dm may be null.
        if (dm)
            dm->cdsVisit->AfterScroll = nullptr;
        DatamodTest::TearDown();
    }

    // What the visit editor's "Запомнить как шаблон медосмотра" does.
    void rememberPattern()
    {
        // The patient list and the visits must both stand on the pattern's patient before anything
        // is remembered.
        selectPatient(1);
        dm->ReopenVisits(1, QString());
        ClientDataSet &visits = *dm->cdsVisit;
        ClientDataSet &diseases = *dm->cdsDiseases;
        // The parameter is set while the dataset is closed, so the opening below reads the
        // diagnoses of patient 1.
        diseases.Close();
        diseases.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        diseases.Open();
        // This helper runs a second time in the refused-diagnosis test on the same dataset, where
        // the index may already exist.
        if (!diseases.IndexExists(QStringLiteral("BY_VISIT")))
            diseases.AddIndex(QStringLiteral("BY_VISIT"), QStringLiteral("F_VISIT_ID;F_ID"));
        diseases.SetIndexName(QStringLiteral("BY_VISIT"));
        // Ties the diagnoses to the current visit: each move in the visits narrows them to the
        // rows with that F_VISIT_ID. This works because F_VISIT_ID is the first field of BY_VISIT,
        // so a range of one value covers all ids under it.
        visits.AfterScroll = [&diseases](ClientDataSet &v) {
            const QVariant id = v.FieldValue(QStringLiteral("F_ID"));
            diseases.SetRange(QVariantList{id}, QVariantList{id});
        };
        ClientDataSet &services = *dm->cdsServ;
        services.Close();
        services.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        services.Open();
        // The visits stand on 13 when the pattern is taken, in agreement with the three ids set
        // next: patient 1, visit 13, case 7.
        ASSERT_TRUE(visits.Locate(QStringLiteral("F_ID"), 13));
        dm->PatternPatientId = 1;
        dm->PatternVisitId = 13;
        dm->PatternHandleId = 7;
        // InitPatternStore comes first and CopyToPatternStore after it, on the same three open
        // datasets.
        dm->InitPatternStore(visits, diseases, services);
        dm->CopyToPatternStore(visits, diseases, services);
        // The whole case is remembered, visits 11, 12 and 13, and not just the one the cursor
        // stands on.
        ASSERT_EQ(dm->PatternVisits->RecordCount(), 3);
        // The link between visits and diagnoses and the index go again, so the tests begin without
        // a handler and with the default order.
        visits.AfterScroll = nullptr;
        diseases.SetIndexName(QString());
    }
    void selectPatient(int idp)
    {
        // Reopening reads the patients afresh. The fixture's rows are written straight to the
        // database after the module has started, so a list opened earlier would lack them.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }
    int copyTo(int idp, bool today)
    {
        // CopyPatternVisits is told neither the patient nor the visits, so both have to be made
        // current in the module first.
        selectPatient(idp);
        dm->ReopenVisits(idp, QString());
        // As the main window runs it: the boxes it hands back shown.
        const patients::PatternCopy copy = patients::CopyPatternVisits(*dm, today);
        // The copy returns its messages instead of showing them. Showing them here lets the tests
        // read them from the recorded messages.
        for (const platform::ui::Message &box : copy.boxes)
            platform::ui::showBox(box);
        return copy.copied;
    }
    QVariant visitValue(int idp, const QDate &date, const char *column)
    {
        // The column name goes into the text because SQL cannot bind an identifier; patient and
        // date are bound. The cast gives a double whatever the column's type, and the date picks
        // one row because the pattern's three dates differ.
        return scalar(QStringLiteral("SELECT CAST(%1 AS DOUBLE PRECISION) FROM VISITS WHERE PATIENT_ID = ? AND DATE_VISIT = ?")
                          .arg(QString::fromLatin1(column)),
                      {idp, date});
    }
};

TEST_F(PatternVisitCopyTest, ThePatternBecomesOneNewCaseOfThePatient)
{
    int calls = 0;
    selectPatient(2);
    dm->ReopenVisits(2, QString());
    // Stands in for a window's handler. It is attached after the reopening, so just the scrolling
    // done by the copy is counted.
    dm->cdsVisit->AfterScroll = [&calls](ClientDataSet &) { ++calls; };
    ASSERT_EQ(patients::CopyPatternVisits(*dm, false).copied, 3);
    EXPECT_EQ(calls, 0) << "the visit handlers stay quiet while rows are appended";
    ASSERT_TRUE(dm->cdsVisit->AfterScroll) << "and are attached again";
    // The handler refers to the local counter and is not wanted for the checks that follow.
    dm->cdsVisit->AfterScroll = nullptr;
    EXPECT_FALSE(dm->cdsDiseases->Active());
    // The new visits are in the loaded list already, without reopening it.
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 3);

    // Ids 11 to 13 are still in use by the pattern, so each copy needs an id of its own.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2 AND IDV IN (11, 12, 13)")), 0);
    // The three copies share a single case number, and the next check shows it is a new one and
    // not the pattern's 7.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT HANDLE_ID) FROM VISITS WHERE PATIENT_ID = 2")), 1);
    EXPECT_NE(scalar(QStringLiteral("SELECT FIRST 1 HANDLE_ID FROM VISITS WHERE PATIENT_ID = 2")).toInt(), 7);
    // Nearly all values here come from patient 2: VPOLICY lands in CARE_GENDER and
    // POLICE_DATE_BEGIN in DATE_POL. The input date is the pattern's 10 February, because the copy
    // was called with false.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2 AND POLSERIA = 'ЯБ' AND "
                                   "POLNUM = '123456' AND COMP = 5 AND HOSPITAL_KOD = 12 AND DATE_POL = '2020-05-01' "
                                   "AND CARE_GENDER = 'Новый ОМС' AND DATE_INPUT = '2024-02-10'")),
              3);
    // Payment kind 1 keeps the pattern's price; above 1 the row's own.
    EXPECT_DOUBLE_EQ(visitValue(2, QDate(2024, 2, 1), "COST").toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(visitValue(2, QDate(2024, 2, 2), "COST").toDouble(), 80.0);

    // The join proves that each copied diagnosis hangs on one of the new visits and also carries
    // the new patient's id.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES D JOIN VISITS V ON V.IDV = D.VISIT_ID "
                                   "WHERE V.PATIENT_ID = 2 AND D.PATIENT_ID = 2")),
              3);
    // The service must follow the copy of visit 12, recognised by its date, and its SMO has to
    // change from the pattern's 9 to the patient's company 5.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SERVICES S JOIN VISITS V ON V.IDV = S.IDV WHERE "
                                   "S.PATIENT_ID = 2 AND S.SMO = 5 AND S.POLSER = 'ЯБ' AND S.KOD = 'B01' AND "
                                   "V.DATE_VISIT = '2024-02-02'")),
              1);

    // Cards only for the visits of the speciality-10 doctor: 11 and 13.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD K JOIN VISITS V ON V.IDV = K.IDV "
                                   "WHERE K.IDP = 2 AND V.DOCTOR = 1")),
              2);
    // One card in the pattern gives two, one for each visit of the speciality-10 doctor. The
    // health group 2 is kept, the measurements and MKB1 become null, and the DU marks become 0
    // although DU1 and DU3 were 1.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD WHERE IDP = 2 AND ID <> 500 AND GR_ZDR = 2 AND "
                                   "WEIGHT IS NULL AND WEIGHT_IND IS NULL AND TALIA IS NULL AND MKB1 IS NULL AND "
                                   "SAD IS NULL AND DAD IS NULL AND DU1 = 0 AND DU2 = 0 AND DU3 = 0 AND SMO = 5 AND "
                                   "DATE_INPUT = '2024-02-10'")),
              2);
    // The second table follows the same rule: weight and height are blanked and its own GR_ZDR of
    // 1 is kept.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MEDOSM WHERE IDP = 2 AND ID <> 600 AND WEIGHT IS NULL AND "
                                   "HEIGHT IS NULL AND GR_ZDR = 1")),
              2);
    // The pattern's own rows are untouched.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PAT_KARTA_DD WHERE ID = 500 AND WEIGHT = 80")), 1);
}

// Another desk opens a case of the same patient while the copy runs: the
// copy's case number is drawn under the patient's lock, as that desk's is,
// so the two cases keep two numbers.
TEST_F(PatternVisitCopyTest, ACaseOpenedMeanwhileOnAnotherDeskKeepsItsOwnNumber)
{
    selectPatient(2);
    dm->ReopenVisits(2, QString());
    // Works over its own connection to the same database, as a second workstation would.
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](platform::db::Connection &c) {
        // The other desk draws its number by the routine for patient 2 and stores visit 70 under
        // it, inside its own save.
        const int handle = VisitRoutines::DrawCaseNumber(c, 2);
        VisitRow(c, 70, 2).handle(handle).date(QDate(2024, 5, 1)).doctor(1).insert();
    });
    // Asked for before the copy starts, so that the other desk's save is still under way when the
    // copy needs a case number.
    other.commitSoon();
    const patients::PatternCopy copy = patients::CopyPatternVisits(*dm, false);
    // The other desk has to be done before the counts below, which include its visit 70.
    other.finish();
    ASSERT_EQ(copy.copied, 3);
    // Four visits in two cases: the three copies in one, visit 70 in the other. A number drawn
    // twice would give a single case here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT HANDLE_ID) FROM VISITS WHERE PATIENT_ID = 2")), 2);
    // Asks from the other side: the case of visit 70 holds that visit and nothing else.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2 AND HANDLE_ID = "
                                   "(SELECT HANDLE_ID FROM VISITS WHERE IDV = 70)")),
              1);
    // The rows shown carry the number stored.
    dm->cdsVisit->Last();
    // The copy's number is expected to be the larger of the two, that is, drawn after the other
    // desk's. The loaded row must show that number and not one guessed earlier.
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger(),
              scalar(QStringLiteral("SELECT MAX(HANDLE_ID) FROM VISITS WHERE PATIENT_ID = 2")).toInt());
}

TEST_F(PatternVisitCopyTest, TodayIsTheInputDateWhenAskedAndTheVisitDatesStay)
{
    // With true, the input date is taken from today's calendar instead of the pattern.
    ASSERT_EQ(copyTo(3, true), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 3 AND DATE_INPUT = ?"),
                    {QDate::currentDate()}),
              3);
    // BETWEEN includes both ends, so all three dates from 1 to 3 February must still be there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 3 AND DATE_VISIT BETWEEN "
                                   "'2024-02-01' AND '2024-02-03'")),
              3);
}

TEST_F(PatternVisitCopyTest, ASecondCopyStopsAtTheFirstVisitAlreadyEntered)
{
    ASSERT_EQ(copyTo(2, false), 3);
    // Drops whatever the first copy reported, so the comparison below sees the second copy's
    // message alone.
    messages.clear();
    // The first pattern visit already exists by date and doctor, so the copy stops before adding
    // anything and returns 0, with one message and not three.
    EXPECT_EQ(copyTo(2, false), 0);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Такие посещения (дата и врач) уже вводились.\r\rВ добавлении отказано.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2")), 3);
}

TEST_F(PatternVisitCopyTest, ARefusedDiagnosisTakesItsVisitBackAndStops)
{
    // Z25.1 once a year: the patient has it already in 2024.
    VisitRow(db(), 40, 2).handle(40).date(QDate(2024, 1, 5)).doctor(2).insert();
    core::testing::DiagnosisRow(db(), 400, 40, 2, QStringLiteral("Z25.1")).insert();
    // Puts the limited code on the middle visit, 12, so there is one visit before the refusal and
    // one after it. SetUp has already remembered the old code, hence the second call of
    // rememberPattern.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DISEASES SET MKB_KOD = 'Z25.1' WHERE IDD = 102"));
    rememberPattern();
    // Visit 11 is copied, 12 is refused and 13 is not reached, which makes one.
    EXPECT_EQ(copyTo(2, false), 1);
    EXPECT_TRUE(messages.texts().join(QLatin1Char('|')).contains(QStringLiteral("Z25.1 уже был")));
    // The first visit stays; the refused one and what follows are not there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2 AND DATE_VISIT = '2024-02-02'")),
              0);
    // The refused visit has to vanish from the loaded list as well as from the database, or the
    // list would show a visit that is not stored.
    EXPECT_FALSE(dm->cdsVisit->Locate(QStringLiteral("F_DATE_VISIT"), QDate(2024, 2, 2)));
}

TEST_F(PatternVisitCopyTest, ARefusedServiceStopsTheCopyWithItsError)
{
    db().execute(QStringLiteral("create exception E_TEST_SERV 'refused'"));
    // The trigger refuses every insert into SERVICES. It is created in the test and not earlier,
    // because SetUp itself has to store the pattern's service.
    db().execute(QStringLiteral("create trigger TEST_SERV_BI for SERVICES active before insert position 0 as "
                                "begin exception E_TEST_SERV; end"));
    selectPatient(2);
    dm->ReopenVisits(2, QString());
    // A database error leaves the copy as an exception, whereas the refused diagnosis above ends
    // in a message and a count.
    EXPECT_ANY_THROW(patients::CopyPatternVisits(*dm, false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SERVICES WHERE PATIENT_ID = 2")), 0);
}

} // namespace
