// The diagnoses of a visit in the editor headless: the doctor code they
// need, the defaults a new one takes, the main diagnosis after one is added
// or deleted, the oncology-referral panel, the trauma fields, and the
// hypertension register row of a visit with its register diagnosis.
#include "visits/TfmEditDis.h"
#include "visits/tests/VisitEditorFixture.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "visits/VisitWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace visits::testing;
using platform::db::DataSetState;
using platform::ui::MessageButton;

namespace {

// Runs the visit editor without a user and checks what its diagnosis commands leave in the labels,
// the datasets and the DISEASES table. The tests seed their rows first and call open() after that,
// because it loads the patient and then moves to one visit. Commands are called directly on the
// form. Their messages gather in a shared recorder, and a question takes its answer from a queue
// that must be filled before the command runs. Later checks read either the live dataset or the
// table itself, so a change that was shown but not stored would be noticed.
const QDate kDay(2024, 3, 1);

// Shared ground for the diagnosis tests: it owns the editor, adds classifier codes on request and
// reads the main flag straight from the table.
class VisitDiagnosesTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;
    // Taken once per test, so the expected dates and the seeded ones are counted from the same
    // day.
    const QDate today = QDate::currentDate();

    // The editor is closed before the base class tears down the data it works on.
    void TearDown() override
    {
        closeEditor(w);
        VisitEditorTest::TearDown();
    }

    // Adds codes to the INDICES classifier with keys from 10 upwards. Each name is built from its
    // code, so "J45" becomes "Болезнь J45" and a test can tell which row a label came from. A
    // second call in the same test would start at key 10 again.
    void addCodes(std::initializer_list<const char *> codes)
    {
        int id = 10;
        for (const char *code : codes)
            row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Болезнь ") + QString::fromLatin1(code))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code)).insert();
    }

    // Loads the patient, shows the editor and moves to the given visit. Rows inserted by hand
    // belong before this call, so that the editor finds them when it loads.
    void open(int idv = 10)
    {
        openPatient();
        w = showEditor();
        goToVisit(idv);
    }

    // Reads the flag from the table and not from the dataset, so it shows what was stored. A
    // missing row or a null may read as 0 too, so a 0 alone does not prove that the diagnosis
    // exists.
    int mainOf(int idd)
    {
        return scalar(QStringLiteral("SELECT IS_MAIN_IN_VISIT FROM DISEASES WHERE IDD = ?"), {idd}).toInt();
    }
};

TEST_F(VisitDiagnosesTest, NoDiagnosisWorkWithoutADoctorCode)
{
    addBooks();
    addVisit(10, 1, kDay);
    // The visit has a diagnosis on purpose: the change command then has a row to work on, and its
    // refusal can only come from the cleared doctor code.
    DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).insert();
    open();
    w->edKodDoctor->clear();
    w->acAddDiseaseExecute();
    w->acChangeDiseaseExecute();
    // One message for each of the two commands. The dataset must stay in Browse with its single
    // row, so neither command may begin an append or an edit before it checks the code.
    ASSERT_EQ(messages.records().size(), 2u);
    for (const auto &r : messages.records()) {
        EXPECT_EQ(r.text, QStringLiteral("Не введен код доктора (специалиста)\rРабота с заболеваниями запрещается"));
        EXPECT_EQ(r.caption, QStringLiteral("Информация"));
    }
    EXPECT_EQ(dm->cdsDiseases->State(), DataSetState::Browse);
    EXPECT_EQ(dm->cdsDiseases->RecordCount(), 1);
}

TEST_F(VisitDiagnosesTest, DefaultZCodeIsACheckUpAndTheFirstDiagnosisIsShownAsMain)
{
    addBooks();
    addCodes({"Z00.0"});
    addVisit(10, 1, kDay);
    open();
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    // The defaults may or may not have a row yet, so one is appended or the present one edited;
    // Post then works in both cases.
    initial->IsEmpty() ? initial->Append() : initial->Edit();
    // The stored default ends in a dot, and the dialog must offer it without one: "Z00.0." becomes
    // "Z00.0", which is also the form found in the classifier.
    initial->FieldByName(QStringLiteral("MKB_KOD")).SetAsString(QStringLiteral("Z00.0."));
    // The default case kind is 0, yet the dialog is expected to propose 2. The value must
    // therefore come from the Z code and not from this field.
    initial->FieldByName(QStringLiteral("CASE_KOD")).SetAsInteger(0);
    initial->Post();
    // Shown beforehand, so that finding the panel hidden at the end proves that adding the
    // diagnosis hid it.
    w->pnZNO->setVisible(true);
    QVariant proposed;
    QString code, name;
    // Has to be set up before the add command, which opens the dialog modally and does not return
    // until it closes. The values are copied out here because the dialog's state is gone
    // afterwards.
    platform::ui::testkit::whenModal<TfmEditDis>([&](TfmEditDis *d) {
        proposed = dm->cdsDiseases->FieldByName(QStringLiteral("F_CASE_KOD")).Value();
        code = dm->cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
        name = d->stbNameDIs->panelText(1);
        d->acSaveExecute();
        // If the save was refused the dialog is still open; cancelling lets the modal call return,
        // and the test fails on its checks instead of hanging.
        if (d->isVisible())
            d->bnCancelClick();
    });
    w->acAddDiseaseExecute();
    EXPECT_EQ(proposed, QVariant(2));
    EXPECT_EQ(code, QStringLiteral("Z00.0"));
    EXPECT_EQ(name, QStringLiteral("Болезнь Z00.0"));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10")), 1);
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("Z00.0"));
    EXPECT_EQ(w->laNameMainMKB->text(), QStringLiteral("Болезнь Z00.0"));
    EXPECT_FALSE(w->pnZNO->isVisibleTo(w.get()));
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);
}

TEST_F(VisitDiagnosesTest, OncologyReferralStaysOnlyForASuspectedTumour)
{
    addBooks();
    addVisit(10, 1, kDay);
    open();
    for (const auto &[code, kept] : {std::pair<const char *, bool>{"C50.1", true}, {"D05.1", true}, {"D47.1", true},
                                     {"D48.0", false}, {"I10", false}}) {
        SCOPED_TRACE(code);
        // The panel and the choice are set anew for each code, as the code before may have hidden
        // and emptied them. A kept referral leaves index 1, a dropped one gives -1, meaning
        // nothing chosen.
        w->pnZNO->setVisible(true);
        w->cbZNOnapr->setCurrentIndex(1);
        w->ResetOncologyReferral(QString::fromLatin1(code));
        EXPECT_EQ(w->pnZNO->isVisibleTo(w.get()), kept);
        EXPECT_EQ(w->cbZNOnapr->currentIndex(), kept ? 1 : -1);
    }
}

TEST_F(VisitDiagnosesTest, DeletingTheMainDiagnosisMakesTheNextMainAndTheLastClearsTheTrauma)
{
    addBooks();
    addVisit(10, 1, kDay);
    DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    DiagnosisRow(rows(), 21, 10, 1, QStringLiteral("J20.9")).mainInVisit(0).insert();
    DiagnosisRow(rows(), 22, 10, 1, QStringLiteral("K29.7")).mainInVisit(0).insert();
    // The second visit has a trauma kind and an injury as its single diagnosis, for the part of
    // the test that deletes the last one.
    addVisit(11, 2, kDay.addDays(1), [](VisitRow &v) { v.set(QStringLiteral("TRAUMA"), 1); });
    DiagnosisRow(rows(), 30, 11, 1, QStringLiteral("S06.0")).mainInVisit(0).insert();
    open();
    ClientDataSet *diseases = dm->cdsDiseases;
    // The delete command works on the current row, so the test first makes sure that this is the
    // main diagnosis.
    ASSERT_EQ(diseases->FieldByName(QStringLiteral("F_ID")).AsInteger(), 20);

    // The main hypertension diagnosis of a hypertension visit stays.
    w->VisitKind = 1;
    // No answer is queued here, because the refusal comes before any question; all three rows must
    // remain.
    w->acDelDiseaseExecute();
    EXPECT_EQ(messages.records().back().text,
              QStringLiteral("Удаление АГ-заболевания из диспансерного обращения запрещено\rИспользуйте исправление заболевания"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10")), 3);
    messages.clear();

    w->VisitKind = 0;
    messages.queueAnswer(MessageButton::Yes);
    w->acDelDiseaseExecute();
    EXPECT_EQ(messages.records().back().text,
              QStringLiteral("Вы действительно хотите удалить заболевание\r\"Гипертензия\" ?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE IDD = 20")), 0);
    // The next row in the grid's order (the newest) is main now.
    EXPECT_EQ(mainOf(22), 1);
    EXPECT_EQ(mainOf(21), 0);
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_ID")).AsInteger(), 22);
    EXPECT_EQ(diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger(), 1);
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("K29.7"));
    // The new main flag is already posted and applied, with nothing left waiting in the dataset.
    EXPECT_EQ(diseases->ChangeCount(), 0);
    // No injury among them: the visit loses its trauma kind.
    EXPECT_FALSE(w->edDBTrauma->isEnabled());

    // Drops unposted changes of visit 10 before the editor moves on to visit 11.
    dm->cdsVisit->Cancel();
    goToVisit(11);
    ASSERT_TRUE(w->edDBTrauma->isEnabled());
    messages.queueAnswer(MessageButton::Yes);
    w->acDelDiseaseExecute();
    EXPECT_TRUE(diseases->IsEmpty());
    EXPECT_TRUE(dm->cdsVisit->FieldByName(QStringLiteral("F_TRAUMA_ID")).IsNull());
    EXPECT_FALSE(w->edDBTrauma->isEnabled());
    EXPECT_TRUE(w->laTrauma->text().isEmpty());
}

TEST_F(VisitDiagnosesTest, HypertensionRegisterRowFromTheOpenRecordOrTheLastRegisterVisit)
{
    addBooks();
    addVisit(10, 1, kDay);
    // The dates are set against today: the last visit lies 5001 days back and the next one 3 days
    // back, so both are out of date whenever the test runs.
    row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("MKB"), QStringLiteral("I10")).set(QStringLiteral("DATE_BEGIN"), QDate(2000, 1, 1))
        .set(QStringLiteral("DATE_LAST"), today.addDays(-5001)).set(QStringLiteral("DATE_NEXT"), today.addDays(-3))
        .insert();
    open();
    ClientDataSet *ag = dm->cdsVisitsAG;
    // With true the row is filled from the open DISPENSARY record. The visit has no diagnosis yet,
    // so the I10 row found below was written by this call.
    w->PrepareAGRegisterVisit(10, true, QDate(), QStringLiteral("I10"));
    EXPECT_EQ(ag->FieldByName(QStringLiteral("IDV")).AsInteger(), 10);
    EXPECT_EQ(ag->FieldByName(QStringLiteral("KOD_MKB")).AsString(), QStringLiteral("I10"));
    // A next date gone by is a week ahead; a last visit lost far back shows a week ago.
    EXPECT_EQ(ag->FieldByName(QStringLiteral("NEXT_VISIT_DATE")).AsDate(), today.addDays(7));
    EXPECT_EQ(w->dteNextVisit->value().toDate(), today.addDays(7));
    EXPECT_EQ(w->dteLastVisit->value().toDate(), today.addDays(-7));
    EXPECT_EQ(ag->FieldByName(QStringLiteral("BEGIN_DISP_DATE")).AsDate(), QDate(2000, 1, 1));
    // The register diagnosis is written; the main bar shows it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10 AND MKB_KOD = 'I10' "
                                   "AND CASE_KOD = 1 AND DISP_END_REASON = 4")),
              1);
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I10"));

    // A second time the code is in the visit already: dropped without a word.
    w->PrepareAGRegisterVisit(10, true, QDate(), QStringLiteral("I10"));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(dm->cdsDiseases->RecordCount(), 1);
    EXPECT_EQ(dm->cdsDiseases->State(), DataSetState::Browse);
}

TEST_F(VisitDiagnosesTest, RegisterRowCopiedFromThePreviousKeepsTheCard)
{
    addBooks();
    addVisit(9, 1, kDay.addDays(-30));
    addVisit(10, 1, kDay);
    // The earlier visit's register row, the source of the copy. It has a next date, so the null
    // expected later shows that this date is left out while weight and smoking are carried over.
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 9).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).set(QStringLiteral("WEIGHT"), 80)
        .set(QStringLiteral("SMOKING_STATE"), 2).set(QStringLiteral("NEXT_VISIT_DATE"), kDay.addDays(30)).insert();
    open();
    w->AgRegisterVisitPending = 1;
    ClientDataSet *ag = dm->cdsVisitsAG;
    w->PrepareAGRegisterVisit(10, false, QDate(), QStringLiteral("I10"));
    EXPECT_EQ(ag->FieldByName(QStringLiteral("IDV")).AsInteger(), 10);
    EXPECT_EQ(ag->FieldByName(QStringLiteral("WEIGHT")).AsInteger(), 80);
    EXPECT_EQ(ag->FieldByName(QStringLiteral("SMOKING_STATE")).AsInteger(), 2);
    EXPECT_TRUE(ag->FieldByName(QStringLiteral("NEXT_VISIT_DATE")).IsNull());
    EXPECT_TRUE(w->dteNextVisit->isNull());
    // This test adds no DISPENSARY row to take a beginning from, and the observation begins today.
    EXPECT_EQ(ag->FieldByName(QStringLiteral("BEGIN_DISP_DATE")).AsDate(), today);
    EXPECT_EQ(w->dteDispBegin->value().toDate(), today);
    // Pending a register visit the diagnosis editor writes the diagnosis itself.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10")), 0);
}

TEST_F(VisitDiagnosesTest, DispensaryPageTakesOnlyAHypertensionCodeFromTheClassifier)
{
    addBooks();
    addCodes({"J45"});
    addVisit(10, 1, kDay);
    open();
    // One typed code and its outcome. A null refusal means that the field may be left without a
    // message; the name is what the label must show afterwards.
    struct Case
    {
        const char *typed;
        const char *refusal;
        const char *name;
    };
    const Case cases[] = {{"I10.", nullptr, "Гипертензия"},
                          {"J45", "Введено не АГ-заболевание", ""},
                          {"X99", "Такой код отсутствует в справочнике", ""},
                          {".", nullptr, ""},
                          {"", nullptr, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Old text is put in the label first, so an empty label at the end proves that it was
        // cleared and not merely never filled.
        w->laMKBName->setText(QStringLiteral("прежнее"));
        w->medKodMKB->setText(QString::fromLatin1(c.typed));
        // The exit handler returns true when the field may be left. "J45" is in the classifier but
        // is no hypertension code, "X99" is not there at all, and both return false. A lone dot
        // counts as an empty field and passes.
        EXPECT_EQ(w->medKodMKBExit(), c.refusal == nullptr);
        EXPECT_EQ(messages.records().empty() ? QString() : messages.records().back().text,
                  c.refusal ? QString::fromUtf8(c.refusal) : QString());
        EXPECT_EQ(w->laMKBName->text(), QString::fromUtf8(c.name));
        messages.clear();
    }
    w->medKodMKB->setText(QStringLiteral("I10."));
    w->medKodMKBExit();
    EXPECT_EQ(w->medKodMKB->text(), QStringLiteral("I10"));
}

} // namespace
