// The visit editor's main diagnosis, its stroke-register record and the
// treatment button, headless over patient 1's visit 10; the register test
// of the main diagnosis and the button's rule also as plain functions.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "visits/RegisterVisits.h"
#include "visits/TfmAmbCov.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "visits/VisitCommandRules.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace visits::testing;

namespace {

// Shows the visit editor over seeded rows and compares three places after each step: the widgets,
// the client datasets and the stored tables. The first two tests pass codes straight to the rule
// functions, with no editor or database. The fixture tests seed books, codes and diagnoses before
// they open the patient and the editor, then make a diagnosis main by standing on its row in
// cdsDiseases and triggering acSetDiseaseMain. The stroke tests build on the same fixture but call
// PrepareMIRegisterVisit directly, and follow its record through FcdsVisitsMI, the dispensary row
// and the visit that is still being edited.
const QDate kDay(2024, 3, 1);

// The refusal depends on the editor's kind and on the visit's three flags. Kind 0 with no flag
// takes even J06.9, while kind 1 refuses it with no flag set. With both ag and preg set a code
// must suit both: O26.8 is stopped with the AG text and I10 with the pregnancy text.
TEST(VisitCommandRulesTest, MainDiagnosisRegisterTests)
{
    // The carriage return inside each text is part of the comparison, so changing it to a line
    // feed would fail the cases.
    const QString ag = QStringLiteral("Данное заболевание не может быть основным\rв диспансерном АГ-посещении");
    const QString preg = QStringLiteral("Данное заболевание не может быть основным\rв диспансерном посещении беременной");
    const QString mi = QStringLiteral("Данное заболевание не может быть основным\rв диспансерном МИ-посещении");
    const struct
    {
        const char *code;
        int kind;
        bool ag, preg, mi;
        QString refusal;
    } cases[] = {{"J06.9", 1, false, false, false, ag},  {"I11.9", 1, false, false, false, {}},
                 {"J06.9", 2, false, false, false, preg}, {"Z34.0", 2, false, false, false, {}},
                 {"I69.4", 0, false, false, true, {}},   {"I63.5", 0, false, false, true, {}},
                 {"I67.1", 0, false, false, true, mi},   {"J06.9", 0, false, false, false, {}},
                 {"O26.8", 0, true, true, false, ag},    {"I10", 0, true, true, false, preg}};
    // A case without a refusal leaves its text default-constructed, and value_or turns an empty
    // result into the same empty string, so one comparison covers both outcomes.
    for (const auto &c : cases)
        EXPECT_EQ(visits::MainDiagnosisRefusal(QString::fromLatin1(c.code), c.kind, c.ag, c.preg, c.mi)
                      .value_or(QString()),
                  c.refusal)
            << c.code << " kind " << c.kind;
}

// Near neighbours pin the limits: D45 and D46.9 show the button, D44.9 and D48.1 do not. The
// caption is checked for hidden buttons too: it stays the oncology one, even for an empty code,
// and of these codes U07.1 alone changes it.
TEST(VisitCommandRulesTest, TreatmentButtonByMainCode)
{
    const struct
    {
        const char *code;
        bool visible;
        const char *caption;
    } cases[] = {{"D46.9", true, "Лечение онкологии"}, {"D48.1", false, "Лечение онкологии"},
                 {"U07.1", true, "Лечение Covid"},     {"D45", true, "Лечение онкологии"},
                 {"C50.9", true, "Лечение онкологии"}, {"D05.1", true, "Лечение онкологии"},
                 {"D44.9", false, "Лечение онкологии"}, {"", false, "Лечение онкологии"}};
    for (const auto &c : cases) {
        const auto s = visits::TreatmentButton(QString::fromLatin1(c.code));
        EXPECT_EQ(s.visible, c.visible) << c.code;
        // The captions are Cyrillic and need UTF-8 decoding; the codes are plain ASCII, so Latin-1
        // is enough for them.
        EXPECT_EQ(s.caption, QString::fromUtf8(c.caption)) << c.code;
    }
}

class VisitMainDiagnosisTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    // Commands registered by a test and the forced restriction are undone here, because the
    // treatment button test expects a disabled button while nothing is registered. The editor is
    // destroyed before the base class takes down what it works on.
    void TearDown() override
    {
        registry().Clear();
        ForcedRightsLpu = false;
        w.reset();
        VisitEditorTest::TearDown();
    }

    // Ids count up from 50 and start over on each call, so a second call in one test would repeat
    // them. I63.5 alone becomes row 50, named "Болезнь I63.5", the text the stroke test later
    // expects in laMKBName.
    void addCodes(std::initializer_list<const char *> codes)
    {
        int id = 50;
        for (const char *code : codes)
            row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Болезнь ") + QString::fromLatin1(code))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code)).insert();
    }

    // Visit 10 with diagnoses 100 (main) and 101.
    void prepare(const QString &first, const QString &second, bool strokeVisit = false)
    {
        addBooks();
        addCodes({"I69.4", "I63.5", "I67.1", "J06.9"});
        addVisit(10, 1, kDay, [strokeVisit](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_MI"), strokeVisit ? 1 : 0); });
        core::testing::DiagnosisRow(rows(), 100, 10, 1, first).mainInVisit(1).insert();
        core::testing::DiagnosisRow(rows(), 101, 10, 1, second).mainInVisit(0).insert();
        // Everything above must be in the tables before the patient is opened. Rows changed later
        // by hand are seen only after cdsDiseases is closed and opened again, as some tests below
        // do.
        openPatient();
        w = showEditor();
        goToVisit(10);
    }

    // Reads the marks from the table, not from the client dataset, so it proves what was stored.
    // Diagnosis 100 comes first: "1 0" means the original main diagnosis still stands, "0 1" that
    // 101 has taken over.
    QString mainFlags()
    {
        return QStringLiteral("%1 %2").arg(
            scalar(QStringLiteral("SELECT IS_MAIN_IN_VISIT FROM DISEASES WHERE IDD = 100")).toString(),
            scalar(QStringLiteral("SELECT IS_MAIN_IN_VISIT FROM DISEASES WHERE IDD = 101")).toString());
    }

    void makeMain(int idd)
    {
        // The command works on the current row, so the row is located first. A failed ASSERT
        // leaves only this helper, not the calling test, and the checks after the call still run.
        ASSERT_TRUE(dm->cdsDiseases->Locate(QStringLiteral("F_ID"), idd));
        w->action(QStringLiteral("acSetDiseaseMain"))->trigger();
    }
};

TEST_F(VisitMainDiagnosisTest, SecondDiagnosisMadeMainIsStoredAtOnce)
{
    prepare(QStringLiteral("J06.9"), QStringLiteral("I10"));
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("J06.9"));
    EXPECT_TRUE(w->action(QStringLiteral("acSetDiseaseMain"))->isEnabled());
    makeMain(101);
    // Nothing is saved between the command and this query: the command itself writes both rows.
    EXPECT_EQ(mainFlags(), QStringLiteral("0 1"));
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I10"));
    EXPECT_EQ(w->laNameMainMKB->text(), QStringLiteral("Гипертензия"));
    // The list follows, and the command leaves the diagnosis current.
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_ID")).AsInteger(), 101);
    EXPECT_EQ(dm->cdsDiseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger(), 1);
    // No change is left waiting in the client dataset, so a later save has no second copy of the
    // move to send.
    EXPECT_EQ(dm->cdsDiseases->ChangeCount(), 0);
    // The two leading spaces belong to the panel's text.
    EXPECT_EQ(w->stbMainMKB->panelText(1), QStringLiteral("  Гипертензия"));
}

// The old mark is cleared and the new one set together, and only while
// the rows hold the marks this list read: another workstation's move or
// delete meanwhile refuses it, and never leaves two main diagnoses.
TEST_F(VisitMainDiagnosisTest, MoveRefusedAfterAnotherDeskMovedOrDeletedTheMainDiagnosis)
{
    prepare(QStringLiteral("J06.9"), QStringLiteral("I10"));
    // A third diagnosis gives the other workstation something to make main that is neither the old
    // main row nor the one chosen here.
    core::testing::DiagnosisRow(rows(), 102, 10, 1, QStringLiteral("I63.5")).mainInVisit(0).insert();
    const struct
    {
        const char *otherDesk;
        QString message;
        const char *flags;  // 100, 101, 102 as stored after the refusal
    } cases[] = {
        {"UPDATE DISEASES SET IS_MAIN_IN_VISIT = IIF(IDD = 102, 1, 0) WHERE VISIT_ID = 10",
         QString::fromUtf8(platform::db::kUpdateConflictText), "001"},
        {"DELETE FROM DISEASES WHERE IDD = 100", VisitRoutines::DiseaseGoneText(), "01"},
    };
    // The cases build on each other. The first update leaves 100, 101 and 102 as 0, 0, 1, hence
    // "001"; the second then deletes 100, so two rows remain and give "01". In both, this editor
    // still believes 100 is main, and its attempt to move the mark to 101 must change nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        otherDesk(QString::fromLatin1(c.otherDesk));
        makeMain(101);
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Ошибка при изменении заболевания в БД\n") + c.message});
        messages.clear();
        // The inner query sorts by IDD so that the marks are joined in a known order; the empty
        // separator makes one character per remaining row.
        EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(IS_MAIN_IN_VISIT, '') FROM (SELECT IS_MAIN_IN_VISIT FROM DISEASES "
                                        "WHERE VISIT_ID = 10 ORDER BY IDD)"))
                      .toString(),
                  QString::fromLatin1(c.flags));
        // After a refusal the editor goes on showing the main diagnosis it had read, and the check
        // below proves that no half of the move is left as a pending edit.
        EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("J06.9"));
        EXPECT_EQ(dm->cdsDiseases->ChangeCount(), 0);
    }
}

TEST_F(VisitMainDiagnosisTest, StrokeVisitTakesOnlyCerebrovascularCodes)
{
    prepare(QStringLiteral("I69.4"), QStringLiteral("I67.1"), true);
    makeMain(101);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данное заболевание не может быть основным\rв диспансерном МИ-посещении")});
    // The refusal comes before any write: both marks are as they were seeded.
    EXPECT_EQ(mainFlags(), QStringLiteral("1 0"));
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I69.4"));
    messages.clear();

    // Changing only the code of row 101 shows that the refusal hung on the code. The list is
    // reopened to read the new value, and the visit is selected again before the command runs.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE DISEASES SET MKB_KOD = 'I63.5' WHERE IDD = 101"));
    dm->cdsDiseases->Close();
    dm->cdsDiseases->Open();
    goToVisit(10);
    makeMain(101);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(mainFlags(), QStringLiteral("0 1"));
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I63.5"));
}

TEST_F(VisitMainDiagnosisTest, HypertensionEditorRefusesOtherCodes)
{
    prepare(QStringLiteral("I10"), QStringLiteral("J06.9"));
    // The visit itself is seeded without an AG mark, so the refusal here comes from the editor's
    // kind alone. The main diagnosis is I10 and stays so.
    w->VisitKind = 1;
    makeMain(101);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данное заболевание не может быть основным\rв диспансерном АГ-посещении")});
    EXPECT_EQ(mainFlags(), QStringLiteral("1 0"));
}

TEST_F(VisitMainDiagnosisTest, CommandNeedsTheVisitPageADiagnosisAndTheRight)
{
    prepare(QStringLiteral("J06.9"), QStringLiteral("I10"));
    QAction *a = w->action(QStringLiteral("acSetDiseaseMain"));
    EXPECT_TRUE(a->isEnabled());
    // Turning the page is enough to switch the command off and on again; the test does not call
    // UpdateActions.
    w->pgcFullVisit->setCurrentIndex(0);
    EXPECT_FALSE(a->isEnabled());
    w->pgcFullVisit->setCurrentIndex(1);
    EXPECT_TRUE(a->isEnabled());
    // With the diagnoses gone and the list reopened, the page is still the right one, but there is
    // no row for the command to act on.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISEASES"));
    dm->cdsDiseases->Close();
    dm->cdsDiseases->Open();
    EXPECT_FALSE(a->isEnabled());
}

TEST_F(VisitMainDiagnosisTest, TreatmentButtonFollowsTheMainDiagnosis)
{
    prepare(QStringLiteral("D46.9"), QStringLiteral("U07.1"));
    EXPECT_TRUE(w->bOnko->isVisible());
    EXPECT_EQ(w->bOnko->text(), QStringLiteral("Лечение онкологии"));
    // Its window is another library's: off until registered.
    EXPECT_FALSE(w->bOnko->isEnabled());
    makeMain(101);
    EXPECT_TRUE(w->bOnko->isVisible());
    EXPECT_EQ(w->bOnko->text(), QStringLiteral("Лечение Covid"));
    // The button follows the text of the field, not the stored diagnosis: typing a code is enough
    // to hide it, with no row changed.
    w->edMainMKB->setText(QStringLiteral("D48.1"));
    EXPECT_FALSE(w->bOnko->isVisible());
}

TEST_F(VisitMainDiagnosisTest, CovidTreatmentOpensTheInjectionsOfThisVisit)
{
    prepare(QStringLiteral("D46.9"), QStringLiteral("U07.1"));
    // Three injections of patient 1: A belongs to visit 10, B to visit 99, and C has an IDH in
    // place of a visit. Only A may appear in the window.
    rows().execute(QStringLiteral("INSERT INTO STAC_COVID (IDP, IDV, CODE_SH) VALUES (1, 10, 'A')"));
    rows().execute(QStringLiteral("INSERT INTO STAC_COVID (IDP, IDV, CODE_SH) VALUES (1, 99, 'B')"));
    rows().execute(QStringLiteral("INSERT INTO STAC_COVID (IDP, IDH, CODE_SH) VALUES (1, 5, 'C')"));
    RegisterVisits(registry());
    makeMain(101);
    // Registering the window does not by itself enable the button; the actions have to be worked
    // out again. The button must be enabled before the click, since a disabled one ignores it.
    w->UpdateActions();
    ASSERT_TRUE(w->bOnko->isEnabled());
    QStringList shown;
    // The handler is set before the click, because the click does not return while the modal
    // window is open. It collects the rows and then rejects the window, which lets the test go on.
    platform::ui::testkit::whenModal<TfmAmbCov>([&shown](TfmAmbCov *fm) {
        for (fm->DataSet()->First(); !fm->DataSet()->Eof(); fm->DataSet()->Next())
            shown << fm->DataSet()->FieldByName(QStringLiteral("CODE_SH")).AsString();
        fm->reject();
    });
    w->bOnko->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("A")});
}

TEST_F(VisitMainDiagnosisTest, RestrictedClinicKeepsItsCommandsOff)
{
    prepare(QStringLiteral("J06.9"), QStringLiteral("I10"));
    // Stub commands make both actions available first, so that the later change can come only from
    // ForcedRightsLpu. UpdateActions is called after each change for the actions to take it up.
    registry().RegisterCommand(QStringLiteral("TfmIzve"), [](QWidget *) { return true; });
    registry().RegisterCommand(QStringLiteral("THospitalListFM"), [](QWidget *) { return true; });
    w->UpdateActions();
    EXPECT_TRUE(w->action(QStringLiteral("acIzve"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("acHospList"))->isEnabled());
    ForcedRightsLpu = true;
    w->UpdateActions();
    EXPECT_FALSE(w->action(QStringLiteral("acIzve"))->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("acHospList"))->isEnabled());
}

// ---- Stroke record ------------------------------------------------------------

class StrokeRecordTest : public VisitMainDiagnosisTest
{
protected:
    // Seeds dispensary row 7 for I63.5 with a last date and a begin date; `next` is a variant so
    // that a null can leave DATE_NEXT empty. Patient 2 exists so that a test can move away from
    // patient 1 and back. No diagnosis row is inserted for the visit here.
    void prepareStroke(const QVariant &next)
    {
        addBooks();
        addCodes({"I63.5"});
        PatientRow(rows(), 2).name(QStringLiteral("Сидоров"), QStringLiteral("Олег")).insert();
        addVisit(10, 1, kDay);
        row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 7).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("MKB"), QStringLiteral("I63.5")).set(QStringLiteral("DATE_BEGIN"), QDate(2023, 1, 10))
            .set(QStringLiteral("DATE_LAST"), QDate(2024, 1, 5)).set(QStringLiteral("DATE_NEXT"), next)
            .set(QStringLiteral("REASON_END"), -1).insert();
        openPatient();
        w = showEditor();
        goToVisit(10);
    }

    ClientDataSet &mi() { return *dm->FcdsVisitsMI; }
    QDate miDate(const char *f) { return mi().FieldByName(QString::fromLatin1(f)).AsDate(); }
};

// The row's empty next date is filled with today plus seven days, and this wins over the 1 May
// passed in. The same date must reach the stroke record, the date field and the dispensary row.
TEST_F(StrokeRecordTest, OpenRowWithoutNextDateGetsAWeekFromToday)
{
    prepareStroke(QVariant());
    const QDate week = QDate::currentDate().addDays(7);
    w->MiRegisterVisitPending = 1;
    w->PrepareMIRegisterVisit(10, true, QDate(2024, 5, 1), QStringLiteral("I63.5"));
    ASSERT_EQ(mi().RecordCount(), 1);
    EXPECT_EQ(mi().FieldByName(QStringLiteral("IDV")).AsInteger(), 10);
    EXPECT_EQ(mi().FieldByName(QStringLiteral("PATIENT_ID")).AsInteger(), 1);
    EXPECT_EQ(mi().FieldByName(QStringLiteral("KOD_MKB")).AsString(), QStringLiteral("I63.5"));
    EXPECT_EQ(mi().FieldByName(QStringLiteral("HEAD_ACHE")).AsInteger(), 0);
    // A measurement nobody has entered stays null, distinct from the 0 that HEAD_ACHE starts with.
    EXPECT_TRUE(mi().FieldByName(QStringLiteral("WEIGHT")).IsNull());
    EXPECT_EQ(miDate("NEXT_VISIT_DATE"), week);
    // The last and begin dates are carried over from the dispensary row, not taken from the visit
    // of 1 March.
    EXPECT_EQ(miDate("LAST_VISIT_DATE"), QDate(2024, 1, 5));
    EXPECT_EQ(miDate("BEGIN_DISP_DATE"), QDate(2023, 1, 10));
    EXPECT_EQ(miDate("DATE_INPUT"), QDate::currentDate());
    EXPECT_EQ(w->dteNextVisit->value().toDate(), week);
    // The dispensary row holds the date in the database at once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_NEXT FROM DISPENSARY WHERE ID = 7")).toDate(), week);
    // The page and the main diagnosis show the code.
    EXPECT_EQ(w->laMKBName->text(), QStringLiteral("Болезнь I63.5"));
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I63.5"));
    EXPECT_EQ(w->edKodDoctorAG->text(), QStringLiteral("101"));
    // The record is the visit's until the save; the visit waits for it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS_MI")), 0);
    EXPECT_NE(dm->cdsVisit->State(), platform::db::DataSetState::Browse);
    dm->cdsVisit->Cancel();

    // Saved, it follows the patient away and back.
    mi().Post();
    mi().ApplyUpdates(-1);
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    // The scroll handler is called by hand after each Locate so that the visit data follow the
    // patient. For patient 2 the stroke dataset must be open but empty, not closed.
    dm->cdsPatientAfterScroll(*dm->cdsPatient);
    EXPECT_TRUE(mi().Active());
    EXPECT_EQ(mi().RecordCount(), 0);
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    dm->cdsPatientAfterScroll(*dm->cdsPatient);
    ASSERT_EQ(mi().RecordCount(), 1);
    EXPECT_EQ(mi().FieldByName(QStringLiteral("IDV")).AsInteger(), 10);
}

// The editor read DATE_NEXT as null, and the table meanwhile got 1 June. The attempt to store a
// week from today must fail on that difference and leave 1 June in place.
TEST_F(StrokeRecordTest, DispensaryRowChangedElsewhereIsNotOverwritten)
{
    prepareStroke(QVariant());
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE DISPENSARY SET DATE_NEXT = '2024-06-01' WHERE ID = 7"));
    checkMessages = false;
    w->PrepareMIRegisterVisit(10, true, {}, QStringLiteral("I63.5"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при сохранении записи диспансеризации")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_NEXT FROM DISPENSARY WHERE ID = 7")).toDate(), QDate(2024, 6, 1));
    // The failed edit is dropped from the client dataset too, or a later save would try to send it
    // again.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsDispensary"))->ChangeCount(), 0);
    mi().Cancel();
    dm->cdsVisit->Cancel();
}

// Order of choice for the next date: the open row's own date first, here 2 April over the given 1
// May; without such a row, the given date. An open row with no date falls to the week from today
// tested above.
TEST_F(StrokeRecordTest, NextDateOfTheRowOrTheGivenOneIsKept)
{
    prepareStroke(QDate(2024, 4, 2));
    w->PrepareMIRegisterVisit(10, true, QDate(2024, 5, 1), QStringLiteral("I63.5"));
    EXPECT_EQ(miDate("NEXT_VISIT_DATE"), QDate(2024, 4, 2));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_NEXT FROM DISPENSARY WHERE ID = 7")).toDate(), QDate(2024, 4, 2));
    // Both the row being edited and any change already posted are discarded, so the second call
    // starts without the first record.
    mi().Cancel();
    mi().CancelUpdates();
    dm->cdsVisit->Cancel();

    // No open row of the code: a first record takes the visit's date and
    // the given next date.
    w->PrepareMIRegisterVisit(10, true, QDate(2024, 5, 1), QStringLiteral("I69.4"));
    EXPECT_EQ(miDate("NEXT_VISIT_DATE"), QDate(2024, 5, 1));
    EXPECT_EQ(miDate("BEGIN_DISP_DATE"), kDay);
    EXPECT_EQ(mi().FieldByName(QStringLiteral("KOD_MKB")).AsString(), QStringLiteral("I69.4"));
    EXPECT_EQ(w->medKodMKB->text(), QStringLiteral("I69.4"));
}

} // namespace
