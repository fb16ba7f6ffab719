// Adding, deleting and cancelling visits in the editor headless: the case a
// new visit joins, the copy that continues an open case and its removal on
// cancel, the defaults a new visit takes, a whole case deleted with its
// oncology rows, and the register mark put back by a cancel.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace visits::testing;
using platform::db::DataSetState;
using platform::ui::MessageButton;

namespace {

// Visits are placed by offsets from this day, and the typed-day test relies on its month and year:
// 17 typed over 01.03.2024 must give 17.03.2024.
const QDate kDay(2024, 3, 1);

class VisitEntryTest : public VisitEditorTest
{
protected:
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        // The first visit the editor creates takes the next number, 101, well above the ids 10 to
        // 12 inserted by hand. The diagnosis generator starts at 500 so that copied rows cannot
        // collide with 20, 21 or 30.
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        rows().setGenerator(QStringLiteral("GEN_DIS_ID"), 500);
    }

    // Counts rows stored in the database, whatever the client dataset shows, so a test can tell a
    // written visit from one still being inserted.
    int visitsOfCase(int handle)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1 AND HANDLE_ID = ?"), {handle});
    }
    // Reads the current record of cdsVisit, so the answer depends on where the cursor stands:
    // after acAddVisitExecute it is the new visit, after a cancel the one returned to.
    int field(const char *name) { return dm->cdsVisit->FieldByName(QString::fromLatin1(name)).AsInteger(); }
};

// The result of the last visit decides. With a result its case is closed and the new visit waits
// in the client dataset under the next case number. Without one the visit is copied into the same
// case and written at once, so cancel has stored rows to delete.
TEST_F(VisitEntryTest, NewVisitJoinsTheOpenCaseOrBeginsTheNext)
{
    struct Case
    {
        const char *what;
        int lastResult;
        int handle;
        bool writtenAtOnce;
    };
    // Visit 11 belongs to case 2. With RESULT 1 the new visit gets case 2 + 1 = 3, with RESULT 0
    // it stays in case 2.
    const Case cases[] = {{"after a closed case", 1, 3, false}, {"while the last case is open", 0, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both passes must start alike: the generator goes back to 100 so that each new visit is
        // 101. Only VISITS is cleared, yet diagnoses 20 and 21 are inserted again under the same
        // ids, so the test counts on diagnoses going with their visits.
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
        // Purpose 1 and insurer 5 are set here so that the copy can be recognised by them further
        // down.
        addVisit(11, 2, kDay.addDays(3), [&](VisitRow &v) {
            v.set(QStringLiteral("RESULT"), c.lastResult).set(QStringLiteral("PURPOSE"), 1).set(QStringLiteral("COMP"), 5);
        });
        // Two diagnoses, one main and one not, show that the copy takes both and that the main
        // code shown is the marked one.
        DiagnosisRow(rows(), 20, 11, 1, QStringLiteral("S06.0")).mainInVisit(1).insert();
        DiagnosisRow(rows(), 21, 11, 1, QStringLiteral("I10")).mainInVisit(0).insert();
        openPatient();
        auto w = showEditor();
        w->acAddVisitExecute();
        EXPECT_EQ(field("F_HANDLE_ID"), c.handle);
        EXPECT_EQ(field("F_ID"), 101);
        EXPECT_EQ(w->ExistingMode == 1, false);
        EXPECT_TRUE(w->action(QStringLiteral("acCancel"))->isEnabled());
        EXPECT_FALSE(w->action(QStringLiteral("acAddVisit"))->isEnabled());
        if (c.writtenAtOnce) {
            // The copy is in the database with the last visit's diagnoses.
            EXPECT_EQ(visitsOfCase(2), 2);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 101")), 2);
            EXPECT_EQ(field("F_PURPOSE"), 1);
            EXPECT_EQ(field("F_INSUR_COMPANY_KOD"), 5);
            // Four diagnoses are stored by now, two for visit 11 and two for its copy. The list
            // must hold those of the current visit alone.
            EXPECT_EQ(dm->cdsDiseases->RecordCount(), 2);
            EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("S06.0"));
            EXPECT_TRUE(w->CheckSameDayVisits);
        } else {
            EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
            // Nothing has been posted yet, so the database still has visits 10 and 11 alone.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 2);
            EXPECT_TRUE(dm->cdsDiseases->IsEmpty());
            EXPECT_EQ(w->stbVisitData->panelText(1), QStringLiteral(" 1-е посещение нового обращения"));
        }
        // Cancel leaves the list and the database as they were.
        w->acCancelExecute();
        EXPECT_EQ(w->ExistingMode, 1);
        EXPECT_EQ(dm->cdsVisit->RecordCount(), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 2);
        // In the copied case cancel has to bring three visits and four diagnoses back to two and
        // two. In the other it just drops the pending insert.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 2);
        EXPECT_TRUE(w->isVisible());
        w->close();
        // The editor is destroyed before its dataset is closed. The next pass then opens the
        // visits afresh instead of keeping the rows of this one.
        w.reset();
        dm->cdsVisit->Close();
    }
}

TEST_F(VisitEntryTest, NewCaseTakesTheCardsPolicyTheClinicAndTheInitialValues)
{
    // This clinic is not marked as the selected one, so the 7 expected in F_HOSPITAL_KOD has to
    // come from MY_HOSPITAL_KOD on the patient's card.
    row(QStringLiteral("OUR_HOSPITALS")).set(QStringLiteral("ID_OUR_HOSPITALS"), 50)
        .set(QStringLiteral("KOD_HOSPITAL"), 7).set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника 7"))
        .set(QStringLiteral("CURRENT_SELECTED"), 0).insert();
    // The policy begins in the past and has a number, which keeps it in force. Otherwise the
    // representative's policy would be taken instead.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET COMPANY_KOD = 5, POLICY_SERIA = 'AB', POLICY_NUM = '123456', "
                                  "POLICE_DATE_BEGIN = ?, MY_HOSPITAL_KOD = 7 WHERE IDP = 1"),
                   {QDate(2020, 1, 1)});
    openPatient();
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial->Active())
        initial->Open();
    // The initial values are kept as one record: it is added when the dataset is empty and changed
    // otherwise.
    initial->IsEmpty() ? initial->Append() : initial->Edit();
    initial->FieldByName(QStringLiteral("PURPOSE")).SetAsInteger(1);
    initial->FieldByName(QStringLiteral("RESULT_KOD")).SetAsInteger(1);
    initial->FieldByName(QStringLiteral("DOCTOR")).SetAsInteger(1);
    initial->FieldByName(QStringLiteral("DATE_VISIT")).SetValue(kDay);
    initial->Post();
    // One day later than the visit date, so that a mix-up of the save date and the visit date
    // would show.
    VisitInputDate = QDate(2024, 3, 2);
    auto w = showEditor(0);
    // The show of a new-visit editor adds it.
    ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
    EXPECT_EQ(field("F_HANDLE_ID"), 1);
    EXPECT_EQ(field("F_INSUR_COMPANY_KOD"), 5);
    EXPECT_EQ(w->edDBInsurCompany->toolTip(), QStringLiteral("Согаз"));
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString(), QStringLiteral("123456"));
    EXPECT_EQ(field("F_HOSPITAL_KOD"), 7);
    EXPECT_EQ(field("F_PURPOSE"), 1);
    EXPECT_EQ(w->laVisitPurpose->text(), QStringLiteral("Лечебная"));
    EXPECT_EQ(field("F_RESULT_KOD"), 1);
    // Nothing in this test sets these two, so they are defaults the editor gives by itself.
    EXPECT_EQ(field("F_LIST_VN_ID"), -1);
    EXPECT_EQ(field("NAPRDIR"), 1);
    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    // The field shows the doctor's code, 101, while its Tag property keeps the key, 1. The initial
    // value above is the key.
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 1);
    EXPECT_EQ(w->dteDBVisitDate->value().toDate(), kDay);
    EXPECT_EQ(w->dteSave->value().toDate(), QDate(2024, 3, 2));
    EXPECT_TRUE(w->edDBPoliceNumber->isEnabled());
    // Cancelling the first visit of an editor opened on a new visit closes
    // it, and the diagnoses written for it go too.
    DiagnosisRow(rows(), 30, field("F_ID"), 1, QStringLiteral("I10")).insert();
    w->acCancelExecute();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dm->cdsVisit->IsEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 0);
}

// The patient's own policy is used when it has a number and does not begin after today. If either
// condition fails, the KIN_ values are taken: number 777 and insurer 0 instead of 5.
TEST_F(VisitEntryTest, RepresentativesPolicyWhenTheOwnIsNotInForceOrMissing)
{
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("KIN_COMP"), 0)
        .set(QStringLiteral("KIN_SERP"), QStringLiteral("ЯЯ")).set(QStringLiteral("KIN_NUMP"), QStringLiteral("777"))
        .insert();
    struct Case
    {
        const char *what;
        // A QVariant, since one case needs a null begin date.
        QVariant begin;
        const char *number;
        bool representative;
    };
    // The begin date is compared with the real current day, so the later one is computed from it.
    // A fixed date would one day cease to lie ahead.
    const QDate today = QDate::currentDate();
    const Case cases[] = {{"own policy begins later", today.addDays(5), "123456", true},
                          {"own number empty", QDate(2020, 1, 1), "", true},
                          {"own policy in force", QDate(2020, 1, 1), "123456", false},
                          {"empty begin counts as not later", QVariant(), "123456", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET COMPANY_KOD = 5, POLICY_NUM = ?, POLICE_DATE_BEGIN = ? "
                                      "WHERE IDP = 1"),
                       {QString::fromUtf8(c.number), c.begin});
        openPatient();
        auto w = showEditor(0);
        EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString(),
                  c.representative ? QStringLiteral("777") : QString::fromUtf8(c.number));
        EXPECT_EQ(field("F_INSUR_COMPANY_KOD"), c.representative ? 0 : 5);
        // The patient has no stored visits, so cancel leaves none and the next case starts from an
        // empty list again.
        w->acCancelExecute();
        w.reset();
    }
}

// Visits 11 and 12 form case 2 and visit 12 carries the result, so deleting 12 takes 11 with it.
// Visit 10 of case 1 must survive with its ZNO row.
TEST_F(VisitEntryTest, DeletingAVisitWithAResultRemovesItsWholeCaseAndOncologyRows)
{
    addVisit(10, 1, kDay);
    addVisit(11, 2, kDay.addDays(1));
    addVisit(12, 2, kDay.addDays(2), [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    DiagnosisRow(rows(), 20, 11, 1, QStringLiteral("I10")).insert();
    for (int idv : {10, 11, 12})
        row(QStringLiteral("ZNO")).set(QStringLiteral("IDV"), idv).set(QStringLiteral("STAD"), 1).insert();
    openPatient();
    auto w = showEditor();
    goToVisit(12);
    // No keeps everything.
    messages.queueAnswer(MessageButton::No);
    w->acDelVisitExecute();
    EXPECT_EQ(messages.records().back().text,
              QStringLiteral("Вы действительно хотите удалить все посещения данного обращения ?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 3);

    messages.queueAnswer(MessageButton::Yes);
    w->acDelVisitExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZNO")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZNO WHERE IDV = 10")), 1);
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(field("F_ID"), 10);
    // The deletions must already be written, with none left as pending changes in the client
    // dataset.
    EXPECT_EQ(dm->cdsVisit->ChangeCount(), 0);
    // Deleting must leave this text in Filter. Whether filtering is switched on is not checked
    // here.
    EXPECT_EQ(dm->cdsVisit->Filter(), QStringLiteral("VISIT_IS_AG = 1"));
    EXPECT_TRUE(w->isVisible());

    // The only visit left: deleting it closes the window.
    messages.queueAnswer(MessageButton::Yes);
    w->acDelVisitExecute();
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Вы действительно хотите удалить посещение и все его заболевания ?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZNO")), 0);
    EXPECT_FALSE(w->isVisible());
}

// The new visit's date, where the editor puts the focus: a day typed there
// changes the day only.
TEST_F(VisitEntryTest, ADayTypedIntoTheNewVisitsDateChangesTheDayOnly)
{
    openPatient();
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial->Active())
        initial->Open();
    initial->IsEmpty() ? initial->Append() : initial->Edit();
    initial->FieldByName(QStringLiteral("DATE_VISIT")).SetValue(kDay);
    initial->Post();
    auto w = showEditor(0);
    ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
    // Focus is reported only for an active window, so the window is made active and the pending
    // events are run before it is checked.
    QApplication::setActiveWindow(w.get());
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->dteDBVisitDate);
    auto *line = w->dteDBVisitDate->findChild<QLineEdit *>();
    // With the cursor at the start and nothing selected, the typed digits must replace the day and
    // not push it along: 01.03.2024 becomes 17.03.2024.
    EXPECT_EQ(line->cursorPosition(), 0);
    EXPECT_FALSE(line->hasSelectedText());
    QTest::keyClicks(w->dteDBVisitDate, QStringLiteral("17"));
    EXPECT_EQ(line->text(), QStringLiteral("17.03.2024"));
    EXPECT_EQ(w->dteDBVisitDate->value().toDate(), QDate(2024, 3, 17));
    closeEditor(w);
}

TEST_F(VisitEntryTest, CancelAfterAHypertensionDiagnosisPutsTheRegisterMarkBack)
{
    addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    // Stands for the mark already written to the card while the visit was being entered. The
    // cancel has to undo it in the database and in cdsPatient.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 1 WHERE IDP = 1"));
    openPatient();
    auto w = showEditor();
    w->acAddVisitExecute();
    ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
    // What the diagnosis editor leaves for a patient not on the register.
    w->AgRegisterNewPatient = w->AgRegisterVisitPending = 1;
    w->VisitKind = 1;
    w->acCancelExecute();
    // No open hypertension dispensary record: off the register again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_AG FROM PATIENT WHERE IDP = 1")).toInt(), 0);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), 0);
    EXPECT_EQ(w->VisitKind, 0);
    EXPECT_EQ(w->AgRegisterVisitPending, 0);
    EXPECT_EQ(w->AgRegisterNewPatient, 0);
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_EQ(w->ExistingMode, 1);
}

TEST_F(VisitEntryTest, HypertensionVisitMakesTheRegisterDiagnosisTheOneMain)
{
    addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("S06.0")).mainInVisit(1).insert();
    // The register diagnosis starts as the secondary one, so the marks of 20 and 21 have to change
    // places.
    DiagnosisRow(rows(), 21, 10, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
    openPatient();
    auto w = showEditor();
    // Set before the visit is added, because the adding depends on it.
    w->VisitKind = 1;
    w->acAddVisitExecute();
    // Looks a diagnosis up by its own id. Rows 20 and 21 belong to visit 10, so these checks show
    // that adding a visit also changes marks stored for the previous one.
    const auto mainOf = [this](int idd) {
        return scalar(QStringLiteral("SELECT IS_MAIN_IN_VISIT FROM DISEASES WHERE IDD = ?"), {idd}).toInt();
    };
    // One main diagnosis in the visit, in the database as in the list.
    EXPECT_EQ(mainOf(21), 1);
    EXPECT_EQ(mainOf(20), 0);
    EXPECT_EQ(field("F_RESULT_KOD"), 21);
    EXPECT_EQ(field("F_PURPOSE"), 3);
    EXPECT_EQ(field("VISIT_IS_AG"), 1);
    EXPECT_EQ(dm->cdsVisitsAG->FieldByName(QStringLiteral("IDV")).AsInteger(), field("F_ID"));
    // Cancelled: the previous visit shows the flags as they are stored.
    w->acCancelExecute();
    // The diagnoses follow the current visit, so the checks below mean something only when the
    // cursor is back on visit 10. The cancel does not restore the old marks: I10 stays main.
    ASSERT_EQ(field("F_ID"), 10);
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString(), QStringLiteral("I10"));
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger(), 1);
}

// A register diagnosis already main stays the visit's one main diagnosis:
// the walk does not go on to mark the next register code as well.
TEST_F(VisitEntryTest, HypertensionVisitMarksNoSecondMainDiagnosis)
{
    addVisit(10, 1, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    DiagnosisRow(rows(), 21, 10, 1, QStringLiteral("I11.9")).mainInVisit(0).insert();
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
    openPatient();
    auto w = showEditor();
    w->VisitKind = 1;
    w->acAddVisitExecute();
    // No second mark tried: the write that would have made one is refused
    // (one main diagnosis a visit) and says so.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10 AND IS_MAIN_IN_VISIT = 1")), 1);
    // The count alone would also hold if the mark had moved from 20 to 21, so the row that keeps
    // it is checked too.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_MAIN_IN_VISIT FROM DISEASES WHERE IDD = 20")).toInt(), 1);
    EXPECT_EQ(field("VISIT_IS_AG"), 1);
    w->acCancelExecute();
}

} // namespace
