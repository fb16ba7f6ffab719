// The hypertension card's lists headless (drugs, complications,
// hospitalisations, invalidity: checks, what is stored, keys, a refused
// row), and the preparation of a hypertension visit with the list filter.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/IcdField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace visits::testing;
using platform::db::DataSetState;

namespace {

// Taken once when the program starts, so the rows and the expected values use the same day.
const QDate kToday = QDate::currentDate();
// Worked out from kToday and so placed after it: constants of one file are initialised from top to
// bottom.
const QDate kDay = kToday.addDays(-3);

// Each list works the same way: an add or edit action opens a panel over the data set, the save
// action checks and writes the row, and the panel closes on success or stays open on a refusal.
// The tests drive the actions by name and read the tables afterwards.
class HypertensionListsTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        // I11 joins the classifier beside the codes of the base books; the tests use I99 as a code
        // it lacks.
        row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 3).set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Гипертензия с поражением сердца"))
            .set(QStringLiteral("KOD_ALT"), QStringLiteral("I11")).insert();
        row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 1).set(QStringLiteral("KOD_MINISTRY"), 501)
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Эналаприл")).set(QStringLiteral("FLAG_BK"), 0).insert();
        // A generator set to 700 hands out 701 first, which is the key the stored rows are looked
        // up by.
        for (const char *gen : {"GEN_AG_DRUGS_ID", "GEN_AG_DIFFICULTIES_ID", "GEN_AG_HOSP_ID", "GEN_AG_INVALID_ID"})
            rows().setGenerator(QString::fromLatin1(gen), 700);
        addVisit(10, 1, kDay, [](VisitRow &v) {
            v.set(QStringLiteral("VISIT_IS_AG"), 1).set(QStringLiteral("RESULT"), 21).set(QStringLiteral("PURPOSE"), 1);
        });
        row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 10).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATE_VISIT"), kDay).set(QStringLiteral("KOD_MKB"), QStringLiteral("I10")).insert();
        DiagnosisRow(rows(), 20, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    }
    void TearDown() override
    {
        // Drops the picker a test registered, whose function refers to a variable of that test.
        registry().Clear();
        // A test may end with a panel still open. Its row is cancelled before the window closes,
        // so closing does not meet an unfinished insert; dm is tested because a failed SetUp() may
        // have left it empty.
        for (const char *name : {"cdsAGDrugs", "cdsAGDiff", "cdsAGHosp", "cdsAGInvalid"})
            if (ClientDataSet *ds = dm ? dm->dataSet(QString::fromLatin1(name)) : nullptr;
                ds && ds->Active() && ds->State() != DataSetState::Browse)
                ds->Cancel();
        closeEditor(w);
        VisitEditorTest::TearDown();
    }

    // The page is set on the tab widget directly, not through the section tree. The tests use 6
    // for drugs, 8 for complications, 9 for hospitalisations and 10 for invalidity.
    void openCard(int page)
    {
        openPatient();
        w = showEditor(1, 1);
        w->activateWindow();
        w->pgcFullVisit->setCurrentIndex(page);
        QApplication::processEvents();
    }
    QAction *act(const char *name) { return w->action(QString::fromLatin1(name)); }
    void press(QWidget *target, int key)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        QApplication::processEvents();
    }
    // Returns the messages since the last call and clears them, so a second call shows just what
    // came later. Several texts are joined with a bar, and an empty result means that nothing was
    // said.
    QString texts()
    {
        QStringList all;
        for (const auto &r : messages.records())
            all << r.text;
        messages.clear();
        return all.join(QLatin1Char('|'));
    }
};

// Goes through the refusals one after another in the same open panel, then saves, reopens and
// deletes the row. What was typed stays between attempts, so each step changes just the value it
// is about.
TEST_F(HypertensionListsTest, DrugChecksWhatIsStoredAndTheReopenedRow)
{
    openCard(6);
    EXPECT_TRUE(act("acAddGTZDrug")->isEnabled());
    EXPECT_FALSE(act("acEditGTZDrug")->isEnabled()) << "nothing to change in an empty list";
    act("acAddGTZDrug")->trigger();
    EXPECT_TRUE(w->pnlGTZDrug->isVisible());
    EXPECT_FALSE(act("acAddGTZDrug")->isEnabled());
    EXPECT_FALSE(act("acSaveGZTDrug")->isEnabled()) << "no drug code yet";
    // While the panel is open the visits toolbar and the grid are off, so the current row cannot
    // change under the edit.
    EXPECT_FALSE(w->tlbVisits->isEnabled());
    EXPECT_FALSE(w->dbgAGDrugs->isEnabled());

    // Typed without Enter: the code is taken by the save itself.
    w->ledDrugKod->setText(QStringLiteral("501"));
    EXPECT_TRUE(act("acSaveGZTDrug")->isEnabled());
    w->edDayDoza->setText(QStringLiteral("10 мг"));
    // QLineEdit::setText() does not emit textEdited, so the signal a typing user would cause is
    // sent by hand.
    Q_EMIT w->edDayDoza->textEdited(w->edDayDoza->text());
    w->dteDrugBegin->setValue(kDay);
    // Beginning and end on the same day are refused as well, with the same message as a beginning
    // after the end.
    w->dteDrugEnd->setValue(kDay);
    // Position 5 is "Не знаю", which is stored as 9 and not as its position.
    w->cbAGDecrease->setCurrentIndex(5);
    act("acSaveGZTDrug")->trigger();
    EXPECT_EQ(texts(), QStringLiteral("Дата начала приема больше даты окончания приема"));
    EXPECT_TRUE(w->pnlGTZDrug->isVisible());

    // 20000 days back is beyond the limit for a beginning, even though it lies before the end.
    w->dteDrugBegin->setValue(kToday.addDays(-20000));
    w->dteDrugEnd->setValue(kDay);
    act("acSaveGZTDrug")->trigger();
    EXPECT_EQ(texts(), QStringLiteral("Некорректная дата начала приема"));

    w->dteDrugBegin->setValue(kDay.addDays(-10));
    // The dates are valid now, so the unknown code is what stops the save.
    w->ledDrugKod->setText(QStringLiteral("502"));
    act("acSaveGZTDrug")->trigger();
    EXPECT_EQ(texts(), QStringLiteral("Код лекарства отсутствует в справочнике"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AG_DRUGS")), 0);

    w->ledDrugKod->setText(QStringLiteral("501"));
    act("acSaveGZTDrug")->trigger();
    EXPECT_EQ(texts(), QString());
    EXPECT_FALSE(w->pnlGTZDrug->isVisible());
    EXPECT_TRUE(w->tlbVisits->isEnabled());
    // The first key, 701, is the one stored: the three refused attempts drew no key of their own.
    // The unticked doctor mark is stored as 0 and the input date is today.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IDP || '|' || DRUG_ID || '|' || AG_DECREASE || '|' || DRUG_FROM_DOCTOR "
                                    "|| '|' || DAY_DOZA || '|' || DATE_INPUT FROM AG_DRUGS WHERE ID_AG_DRUGS = 701"))
                  .toString(),
              QStringLiteral("1|501|9|0|10 мг|") + kToday.toString(QStringLiteral("yyyy-MM-dd")));

    // Reopened: "Не знаю" again, the drug's name beside its code.
    act("acEditGTZDrug")->trigger();
    EXPECT_EQ(w->cbAGDecrease->currentText(), QStringLiteral("Не знаю"));
    EXPECT_EQ(w->ledDrugKod->text(), QStringLiteral("501"));
    EXPECT_EQ(w->laDrugName->text(), QStringLiteral("Эналаприл"));
    EXPECT_EQ(w->dteDrugEnd->value().toDate(), kDay);
    // Closing by the panel's cancel ends the edit, so the row can be opened again below.
    w->bCancelClick();
    EXPECT_FALSE(w->pnlGTZDrug->isVisible());

    // A stored 0 opens with no choice; deleting asks nothing.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE AG_DRUGS SET AG_DECREASE = 0"));
    // The table was changed past the data set, so the row must be read again before it is opened.
    dm->dataSet(QStringLiteral("cdsAGDrugs"))->Refresh();
    act("acEditGTZDrug")->trigger();
    EXPECT_EQ(w->cbAGDecrease->currentIndex(), -1);
    w->bCancelClick();
    act("acDelGTZDrug")->trigger();
    EXPECT_EQ(texts(), QString());
    // The deletion reaches the table at once, without saving the visit.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AG_DRUGS")), 0);
}

TEST_F(HypertensionListsTest, DrugCodeEnterLooksItUpAndMovesOn)
{
    openCard(6);
    act("acAddGTZDrug")->trigger();
    w->ledDrugKod->setFocus();
    // The 5 is accepted and the "x" brings the message, because the text is checked with each key.
    QTest::keyClicks(w->ledDrugKod, QStringLiteral("5x"));
    EXPECT_EQ(texts(), QStringLiteral("Должно быть число"));
    w->ledDrugKod->setText(QStringLiteral("501"));
    press(w->ledDrugKod, Qt::Key_Return);
    EXPECT_EQ(w->laDrugName->text(), QStringLiteral("Эналаприл"));
    // The code is in the data set row as soon as Enter has found it, while the row itself is still
    // unsaved.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsAGDrugs"))->FieldByName(QStringLiteral("DRUG_ID")).AsInteger(), 501);
    EXPECT_EQ(QApplication::focusWidget(), w->edDayDoza);
}

// The limit lies between the two cases: 20000 days back is refused, 19999 is stored.
TEST_F(HypertensionListsTest, ComplicationDateLimitAndTheCodesPoint)
{
    const struct
    {
        int daysBack;
        const char *message;
        int stored;
    } cases[] = {{20000, "Некорректная дата", 0}, {19999, "", 1}};
    openCard(8);
    // The refused case comes first, so the count goes from 0 to 1 and the row read after the loop
    // is the one from the second pass.
    for (const auto &c : cases) {
        act("acAddAGDiff")->trigger();
        ASSERT_TRUE(w->pnlAGDiff->isVisible());
        EXPECT_FALSE(act("acSaveAGDiff")->isEnabled()) << "no code, no date";
        // The code is given with its point, as the field shows it; the stored value below is "I11"
        // without it.
        w->medAGDiffMKB->setText(QStringLiteral("I11."));
        w->dteAGDiff->setValue(kToday.addDays(-c.daysBack));
        EXPECT_TRUE(act("acSaveAGDiff")->isEnabled());
        act("acSaveAGDiff")->trigger();
        EXPECT_EQ(texts(), QString::fromUtf8(c.message)) << c.daysBack;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AG_DIFFICULTIES")), c.stored) << c.daysBack;
        // A refusal leaves the panel open and the add action off, so the panel is cancelled before
        // the next pass. After a successful save it is closed already.
        if (w->pnlAGDiff->isVisible())
            w->bCancelAGDiffClick();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT MKB_KOD || '|' || CALL_QMA || '|' || PATIENT_ID FROM AG_DIFFICULTIES"))
                  .toString(),
              QStringLiteral("I11|0|1"));
    EXPECT_EQ(w->laAGDiffMKBName->text(), QStringLiteral("Гипертензия с поражением сердца"));

    // A code the classifier lacks is refused on saving.
    act("acAddAGDiff")->trigger();
    w->medAGDiffMKB->setText(QStringLiteral("I99"));
    w->dteAGDiff->setValue(kDay);
    // The code was set without leaving its field, so the refusal comes from the save's own
    // look-up.
    act("acSaveAGDiff")->trigger();
    EXPECT_EQ(texts(), QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_TRUE(w->pnlAGDiff->isVisible());
}

// A panel's "Отменить" is not the editor's cancel: leaving an unknown
// code for it checks the code as leaving for any field does (the window's
// own cancel: DiagnosisEditorTest, the kit's test).
TEST_F(HypertensionListsTest, APanelsCancelButtonChecksTheCodeLeftForIt)
{
    openCard(8);
    act("acAddAGDiff")->trigger();
    // The button is found by its object name; the assertion after it stops the test before a null
    // pointer could be used.
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("bCancelAGDiff"));
    ASSERT_NE(cancel, nullptr);
    w->medAGDiffMKB->setFocus();
    QTest::keyClicks(w->medAGDiffMKB, QStringLiteral("I99"));
    // The focus is moved with the mouse reason, as a click would do, but the button is not
    // pressed, so the check on leaving the code is seen by itself.
    cancel->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(texts(), QStringLiteral("Такой код отсутствует в справочнике"));
    // The refusal brings the focus back to the code.
    EXPECT_EQ(QApplication::focusWidget(), w->medAGDiffMKB);
}

// Enter goes from the code to the date, then to the call mark, then to the save button. The button
// is disabled until code and date are filled, and a disabled button cannot take the focus.
TEST_F(HypertensionListsTest, ComplicationEnterOrderEndsOnTheSaveButtonOnceItMayBePressed)
{
    openCard(8);
    act("acAddAGDiff")->trigger();
    auto *save = w->findChild<QPushButton *>(QStringLiteral("bSaveAGDiff"));
    ASSERT_NE(save, nullptr);
    w->dteAGDiff->setFocus();
    press(w->dteAGDiff, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->cxAGCallQMA);
    press(w->cxAGCallQMA, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->cxAGCallQMA) << "no code and date: the save button is off";
    // Space ticks the box, which is the 1 read from the table at the end.
    press(w->cxAGCallQMA, Qt::Key_Space);
    EXPECT_TRUE(w->cxAGCallQMA->isChecked());

    w->medAGDiffMKB->setFocus();
    QTest::keyClicks(w->medAGDiffMKB, QStringLiteral("I11"));
    // Enter looks the code up on its way to the date, so the name is shown before anything is
    // saved.
    press(w->medAGDiffMKB, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->dteAGDiff);
    EXPECT_EQ(w->laAGDiffMKBName->text(), QStringLiteral("Гипертензия с поражением сердца"));
    w->dteAGDiff->setValue(kDay);
    w->cxAGCallQMA->setFocus();
    press(w->cxAGCallQMA, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), save);
    // The save is run through its action; that the focus reached the button was checked just
    // before.
    act("acSaveAGDiff")->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CALL_QMA FROM AG_DIFFICULTIES")).toInt(), 1);
}

TEST_F(HypertensionListsTest, PickerFillsTheCodeAndMovesToTheDate)
{
    // Starts as a pointer that is not null and is never followed, so a null found later proves
    // that the picker was called and got no owner.
    QWidget *owner = reinterpret_cast<QWidget *>(1);
    registry().RegisterPicker(QStringLiteral("MKB_KOD_AG_HOSP"), [&owner](QWidget *o) -> std::optional<PickedRow> {
        owner = o;
        // The picked code has a blank at its end, and the check below expects I11 without it.
        return PickedRow{0, QStringLiteral("I11 "), QStringLiteral("Гипертензия с поражением сердца")};
    });
    openCard(9);
    act("acAddAGHosp")->trigger();
    w->medAGHospMKB->setFocus();
    press(w->medAGHospMKB, Qt::Key_F3);
    EXPECT_EQ(owner, nullptr) << "shown without an owner";
    EXPECT_EQ(platform::ui::kit::IcdField::StoredCode(w->medAGHospMKB->text()), QStringLiteral("I11"));
    EXPECT_EQ(w->laAGHospMKBName->text(), QStringLiteral("Гипертензия с поражением сердца"));
    EXPECT_EQ(QApplication::focusWidget(), w->dteAGHospDate);
}

TEST_F(HypertensionListsTest, HospitalisationSaveClearsTheAnalysisMarks)
{
    // The same text serves twice: split at " + " it names the eleven columns to set, and as a
    // whole it is an SQL sum. The sum is 11 before the save and must be 0 after it.
    const QString marks = QStringLiteral("BLOOD_MAIN_ANAL + URINE_MAIN_ANAL + GLIST_ANAL + BIO_CHEM_BLOOD_ANAL + "
                                         "CITO_ANAL + GISTO_ANAL + VICH_ANAL + VIRUS_ANAL + UZI + RENTGEN + AKG");
    auto r = row(QStringLiteral("AG_HOSP"));
    r.set(QStringLiteral("ID"), 5).set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("DATE_HOSP"), kDay)
        .set(QStringLiteral("MKB_KOD"), QStringLiteral("I10")).set(QStringLiteral("DAY_AMOUNT"), 4);
    // All the marks start at 1, so a single one left uncleared would make the sum differ from 0.
    for (const QString &mark : marks.split(QStringLiteral(" + ")))
        r.set(mark, 1);
    r.insert();
    openCard(9);
    ASSERT_TRUE(act("acEditAGHosp")->isEnabled());
    act("acEditAGHosp")->trigger();
    EXPECT_EQ(w->edAGHospDays->text(), QStringLiteral("4"));
    EXPECT_EQ(w->laAGHospMKBName->text(), QStringLiteral("Гипертензия"));
    w->edAGHospDays->clear();
    // clear() sends no textEdited either, so the signal is sent by hand to have the save action
    // judged again.
    Q_EMIT w->edAGHospDays->textEdited(QString());
    EXPECT_FALSE(act("acSaveAGHosp")->isEnabled()) << "no duration";
    w->edAGHospDays->setText(QStringLiteral("12"));
    Q_EMIT w->edAGHospDays->textEdited(QStringLiteral("12"));
    // The duration is the one thing changed in the panel, yet the save also resets the marks.
    act("acSaveAGHosp")->trigger();
    EXPECT_EQ(texts(), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT DAY_AMOUNT || '|' || (") + marks + QStringLiteral(") FROM AG_HOSP")).toString(),
              QStringLiteral("12|0"));
}

TEST_F(HypertensionListsTest, EnterInTheInvalidityGridAndTheGroupsDelete)
{
    openCard(10);
    // The visit is put into editing and its save enabled because the button has to be able to take
    // the focus that Enter in the grid sends to it.
    dm->cdsVisit->Edit();
    act("acSave")->setEnabled(true);
    w->dbgAGInval->setFocus();
    press(w->dbgAGInval, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->findChild<QPushButton *>(QStringLiteral("bSaveVisit")));

    act("acAddAGInval")->trigger();
    w->medAGInvalMKB->setText(QStringLiteral("I10"));
    w->dteAGInvalDate->setValue(kDay);
    // Position 1 is "II группа"; with code and date it completes the row, so the save becomes
    // available.
    w->cbAGInvalGroup->setCurrentIndex(1);
    EXPECT_TRUE(act("acSaveAGInval")->isEnabled());
    w->cbAGInvalGroup->setFocus();
    // Delete empties the list and sets the field to null, not to an empty choice, and the missing
    // group closes the save again.
    press(w->cbAGInvalGroup, Qt::Key_Delete);
    EXPECT_EQ(w->cbAGInvalGroup->currentIndex(), -1);
    EXPECT_TRUE(dm->dataSet(QStringLiteral("cdsAGInvalid"))->FieldByName(QStringLiteral("INVALID_GROUP")).IsNull());
    EXPECT_FALSE(act("acSaveAGInval")->isEnabled()) << "no group";
}

TEST_F(HypertensionListsTest, RefusedRowKeepsThePanelWithWhatWasTyped)
{
    // The table refuses just the third group, so the same row can first fail and then go through
    // with another group.
    rows().execute(QStringLiteral("ALTER TABLE AG_INVALID ADD CONSTRAINT CK_NO_THIRD CHECK (INVALID_GROUP <> 'III группа')"));
    openCard(10);
    act("acAddAGInval")->trigger();
    w->medAGInvalMKB->setText(QStringLiteral("I10"));
    w->dteAGInvalDate->setValue(kDay);
    // Position 2 is "III группа", the value the constraint rejects.
    w->cbAGInvalGroup->setCurrentIndex(2);
    act("acSaveAGInval")->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.startsWith(
        QStringLiteral("Ошибка при сохранении инвалидности гипертоника\r\rEDatabaseError\r")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    messages.clear();
    ClientDataSet *inval = dm->dataSet(QStringLiteral("cdsAGInvalid"));
    EXPECT_TRUE(w->pnlAGInval->isVisible());
    // The row is still being inserted after the refusal, with its values in place, so the user can
    // correct one field and save again.
    EXPECT_EQ(inval->State(), DataSetState::Insert);
    EXPECT_EQ(inval->FieldByName(QStringLiteral("INVALID_GROUP")).AsString(), QStringLiteral("III группа"));
    EXPECT_EQ(w->cbAGInvalGroup->currentText(), QStringLiteral("III группа"));
    EXPECT_EQ(inval->FieldByName(QStringLiteral("MKB_KOD")).AsString(), QStringLiteral("I10"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AG_INVALID")), 0);

    // Another group goes through under the same key.
    w->cbAGInvalGroup->setCurrentIndex(1);
    act("acSaveAGInval")->trigger();
    EXPECT_EQ(texts(), QString());
    EXPECT_FALSE(w->pnlAGInval->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID || '|' || INVALID_GROUP || '|' || MKB_KOD FROM AG_INVALID")).toString(),
              QStringLiteral("701|II группа|I10"));
}

// ---- Preparation ----------------------------------------------------------------

class HypertensionPreparationTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    void TearDown() override
    {
        // Rows still in editing are cancelled before the window is destroyed. State is asked of
        // open data sets only, and the visit is looked at just when a window was made.
        if (w && dm->cdsVisit->Active() && dm->cdsVisit->State() != DataSetState::Browse)
            dm->cdsVisit->Cancel();
        if (dm && dm->cdsVisitsAG->Active() && dm->cdsVisitsAG->State() != DataSetState::Browse)
            dm->cdsVisitsAG->Cancel();
        w.reset();
        VisitEditorTest::TearDown();
    }
};

// Visit 10 has J45 as main diagnosis and I11 beside it. The preparation must swap them, mark the
// visit and add its register row, while the doctor of the visit stays.
TEST_F(HypertensionPreparationTest, HypertensionDiagnosisBecomesTheOnlyMainOne)
{
    addBooks();
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 1 WHERE IDP = 1"));
    // A second doctor with code 202, named in the register row of the earlier visit. If the
    // preparation took the doctor from there, the check for 101 at the end would fail.
    DoctorRow(rows(), 2).code(202).name(QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("Юрьевич"))
        .speciality(11).department(5).insert();
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 3).set(QStringLiteral("REF_ID"), 1)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Гипертензия с поражением сердца"))
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("I11")).insert();
    // An earlier hypertension visit kept by another doctor.
    addVisit(5, 1, kDay.addDays(-30), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_AG"), 1); });
    row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 5).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("DATE_VISIT"), kDay.addDays(-30)).set(QStringLiteral("KOD_MKB"), QStringLiteral("I11"))
        .set(QStringLiteral("DOCTOR_ID"), 2).insert();
    addVisit(10, 2, kDay, [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1).set(QStringLiteral("PURPOSE"), 1); });
    DiagnosisRow(rows(), 100, 10, 1, QStringLiteral("J45")).mainInVisit(1).insert();
    // The next visit date 40 days ahead is set on this diagnosis alone, so finding it in the
    // register row shows where it was taken from.
    DiagnosisRow(rows(), 101, 10, 1, QStringLiteral("I11")).mainInVisit(0)
        .set(QStringLiteral("DISP_TYPE"), 0).set(QStringLiteral("NEXT_D_VISIT_DATE"), kToday.addDays(40)).insert();
    openPatient();
    w = showEditor();
    goToVisit(10);
    // Makes sure the visit starts with doctor 101, without which the same check after the
    // preparation would prove nothing.
    ASSERT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));

    w->acPrepareAGVisitExecute();
    // LIST joins the codes of all main diagnoses in the table, so a second main one would show up
    // as "J45,I11" or the like.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(MKB_KOD) FROM DISEASES WHERE IS_MAIN_IN_VISIT = 1")).toString(),
              QStringLiteral("I11"));
    ClientDataSet *d = dm->cdsDiseases;
    // The table was checked above; here the same swap is checked in the rows the window holds,
    // which could otherwise be out of step.
    ASSERT_TRUE(d->Locate(QStringLiteral("F_ID"), 100));
    EXPECT_EQ(d->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger(), 0);
    ASSERT_TRUE(d->Locate(QStringLiteral("F_ID"), 101));
    EXPECT_EQ(d->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger(), 1);
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("I11"));
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("VISIT_IS_AG")).AsInteger(), 1);
    ClientDataSet *ag = dm->cdsVisitsAG;
    // The register row is looked up by the visit's key, because the earlier visit has one too.
    ASSERT_TRUE(ag->Locate(QStringLiteral("IDV"), 10));
    EXPECT_EQ(ag->FieldByName(QStringLiteral("KOD_MKB")).AsString(), QStringLiteral("I11"));
    EXPECT_EQ(ag->FieldByName(QStringLiteral("NEXT_VISIT_DATE")).AsDate(), kToday.addDays(40));
    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 1);
    EXPECT_EQ(w->AgRegisterVisitPending, 0);
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(HypertensionPreparationTest, FilterTwiceShowsAllVisitsAgain)
{
    addBooks();
    // One of the two visits is a hypertension one, so the filter shows 1 row and its removal shows
    // 2.
    addVisit(5, 1, kDay.addDays(-30), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_AG"), 1); });
    addVisit(10, 2, kDay);
    openPatient();
    w = showEditor();
    QAction *filter = w->action(QStringLiteral("acFilterAGVisits"));
    // trigger() does nothing on a disabled action, so the filter is enabled by hand first.
    filter->setEnabled(true);
    filter->trigger();
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 1);
    EXPECT_TRUE(filter->isChecked());
    filter->trigger();
    EXPECT_EQ(dm->cdsVisit->RecordCount(), 2);
    EXPECT_FALSE(filter->isChecked());
}

} // namespace
