// The health measures and the notices of skin-venereal cases headless, and
// the openers of the services and notices with their empty-list refusals.
#include "visits/PatientWindowOpeners.h"
#include "visits/TActionsPatFM.h"
#include "visits/TfmIzve.h"
#include "visits/TfmServ.h"
#include "visits/tests/VisitEditorFixture.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace visits::testing;
using platform::ui::MessageButton;

namespace {

// Read once, so that the day offsets used by the tests count from the same day.
const QDate kToday = QDate::currentDate();

// Adds the measures and notices windows to the visit editor's fixture. Both are shown without a
// modal loop, so a test can call their handlers, look at their controls and read the database
// between the steps.
class PatientWindowsTest : public VisitEditorTest
{
protected:
    void TearDown() override
    {
        // The windows were built on the data module, so they go before the base takes it down. The
        // globals are put back because they would otherwise carry over into the next test.
        measures.reset();
        notices.reset();
        CurrentLpuCode = 0;
        NoticeOpenMode = 0;
        ServicesOpenMode = 0;
        VisitEditorTest::TearDown();
    }

    // ---- Measures: kinds 5 "Вакцинация" and 7 "Массаж".
    void addKinds()
    {
        // IDs and codes differ on purpose: kind 5 has ID 1 and kind 7 has ID 2, so taking one for
        // the other makes a test fail.
        row(QStringLiteral("ACTIONS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Вакцинация")).insert();
        row(QStringLiteral("ACTIONS")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 7)
            .set(QStringLiteral("NAME"), QStringLiteral("Массаж")).insert();
    }
    void addMeasure(int id, int kod, const QDate &begin)
    {
        // Written straight to the table for patient 1; the tests do this before they open the
        // patient and the window.
        row(QStringLiteral("ACTIONS_PAT")).set(QStringLiteral("ID"), id).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("ACTIONS_KOD"), kod).set(QStringLiteral("DATE_BEGIN"), begin).insert();
    }
    void showMeasures(bool canEdit = true)
    {
        // Set before the window is built, so that the right holds from the start.
        CurrentUser.ACTIONS_EDIT = canEdit;
        measures = std::make_unique<TActionsPatFM>(*dm);
        measures->show();
        QApplication::processEvents();
    }
    // Actions are found by name, so the tests depend on the names the window gives them.
    QAction *ma(const char *name) { return measures->action(QString::fromLatin1(name)); }

    // ---- Notices: their books, clinic 26, the diagnosing speciality 11.
    void addNoticeBooks()
    {
        // Place 2 is the one that asks for a bed profile and place 1 does not; profile 3 is there
        // to answer it.
        const struct { const char *table; int kod; const char *name; } books[] = {
            {"PREGNANCY", 1, "Есть"},           {"LABCONF", 1, "Подтверждено"},
            {"PLACEV", 1, "Поликлиника"},       {"PLACEV", 2, "Дневной Стационар"},
            {"PROFILK", 3, "Терапевтический"},  {"CIRCS", 1, "Самообращение"},
            {"CIRCS", 2, "Профосмотр"}};
        // The IDs run on through all the tables, so they drift away from the codes: the rows
        // before it take 1 to 3, and "Дневной Стационар" gets ID 4 with code 2. The picker in
        // NoticeFieldChecks relies on this pair.
        int id = 1;
        for (const auto &b : books)
            row(QString::fromLatin1(b.table)).set(QStringLiteral("ID"), id++).set(QStringLiteral("KOD"), b.kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(b.name)).insert();
        row(QStringLiteral("HOSPITAL")).set(QStringLiteral("ID"), 26).set(QStringLiteral("KOD"), 26)
            .set(QStringLiteral("NAME"), QStringLiteral("КВД")).insert();
    }
    void addNotice(int idi, const QDate &dated)
    {
        // Place 1 needs no bed profile, so a notice made here can be edited and saved again
        // without further fields.
        row(QStringLiteral("NOTICE")).set(QStringLiteral("IDI"), idi).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATED"), dated).set(QStringLiteral("PLACE"), 1).set(QStringLiteral("LPU"), 26)
            .set(QStringLiteral("WAY"), QStringLiteral("Половой")).insert();
    }
    // The opener's part: the caller and cdsNotice for the patient.
    void showNotices(bool canEdit = true, int caller = 0)
    {
        CurrentUser.IZVE_EDIT = canEdit;
        NoticeOpenMode = caller;
        ClientDataSet *notice = dm->dataSet(QStringLiteral("cdsNotice"));
        // Closed first, so that the opening below runs the query again for the patient just set
        // and doesn't keep rows of an earlier showing.
        notice->Close();
        notice->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(1);
        // The rows must be there before the window is built. With the right to edit, the window
        // then starts a new notice by itself, which a test has to fill or cancel before it turns
        // to a stored one.
        notice->Open();
        notices = std::make_unique<TfmIzve>(*dm);
        notices->show();
        QApplication::processEvents();
    }
    void closeNotices()
    {
        // The order matters. Accepting comes first, while the data set is still open, since a
        // deletion is written to the database only at this point. CancelUpdates then drops
        // whatever was not written, such as a deletion the database refused, and the window is
        // destroyed last.
        notices->accept();
        ClientDataSet *notice = dm->dataSet(QStringLiteral("cdsNotice"));
        notice->CancelUpdates();
        notice->Close();
        notices.reset();
    }
    ClientDataSet &noticeRows() { return *dm->dataSet(QStringLiteral("cdsNotice")); }
    // The new notice's required parts: date and place.
    void fillNotice(const QDate &date, int place = 1)
    {
        // Sets the fields and not the controls, so the checks made on leaving a control don't run;
        // those have a test of their own.
        noticeRows().FieldByName(QStringLiteral("DATED")).SetValue(date);
        noticeRows().FieldByName(QStringLiteral("PLACE")).SetValue(place);
    }
    void saveNotice() { notices->action(QStringLiteral("acSave"))->trigger(); }
    QVariant stored(const char *column, int idi)
    {
        // A column name can't be a bound parameter, so it is put into the text of the query, while
        // the key is bound.
        return scalar(QStringLiteral("select %1 from NOTICE where IDI = ?").arg(QString::fromLatin1(column)), {idi});
    }

    std::unique_ptr<TActionsPatFM> measures;
    std::unique_ptr<TfmIzve> notices;
};

// ---- Health measures --------------------------------------------------------------------

TEST_F(PatientWindowsTest, MeasureSaveChecksEachRuleInTurn)
{
    addBooks();
    addKinds();
    openPatient();
    showMeasures();
    // The cases stand in pairs around the limits. A date 20000 days back is refused and one 19999
    // days back is saved; an end one day before the beginning is refused and an end on the same
    // day is saved; tomorrow is refused as a beginning. "1a" fails as a number, while 99 is a
    // number but not in the book.
    const struct
    {
        const char *code;
        // The beginning and the end; an end left invalid means that none is entered.
        QDate first, second;
        const char *message;  // nullptr: saved
    } cases[] = {
        {"5", kToday.addDays(-20000), {}, "Некорректная дата"},
        {"5", kToday.addDays(-10), kToday.addDays(-20000), "Некорректная дата"},
        {"5", kToday.addDays(-10), kToday.addDays(-11), "Дата направления меньше даты выполнения"},
        {"5", kToday.addDays(1), {}, "Дата направления больше сегодняшней"},
        {"1a", kToday, {}, "Должно быть число"},
        {"99", kToday, {}, "Код мероприятия отсутствует в справочнике"},
        {"5", kToday.addDays(-19999), {}, nullptr},
        {"7", kToday.addDays(-3), kToday.addDays(-3), nullptr},
    };
    int saved = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        messages.clear();
        // The action is a toggle, so every pass must leave the panel closed: by the save or, after
        // a refusal, by the cancel below.
        ma("acAdd")->trigger();
        ASSERT_TRUE(measures->pnlInfo->isVisibleTo(measures.get()));
        measures->edDBKod->setText(QString::fromLatin1(c.code));
        measures->dteBegin->setValue(c.first);
        // An invalid date is passed on as an empty QVariant, which leaves the control empty.
        measures->dteEnd->setValue(c.second.isValid() ? QVariant(c.second) : QVariant());
        // Letters and a slash, to show that this field is kept as text and not checked as a
        // number.
        measures->edDBMyHospital->setText(QStringLiteral("AB-12/3"));
        ma("acSave")->trigger();
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
            // The panel stays open for a correction.
            EXPECT_TRUE(measures->pnlInfo->isVisibleTo(measures.get()));
            // Without this the next acAdd would close the open panel instead of starting a new
            // row.
            ma("acCancel")->trigger();
        } else {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(';').toStdString();
            EXPECT_FALSE(measures->pnlInfo->isVisibleTo(measures.get()));
            ++saved;
        }
    }
    // Two cases save, so exactly two rows may exist; a refused entry that slipped into the table
    // would raise the count.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_PAT")), saved);
    // Code 7 is used by the last case alone, so the query finds a single row.
    EXPECT_EQ(scalar(QStringLiteral("select SERNUM from ACTIONS_PAT where ACTIONS_KOD = 7")).toString(),
              QStringLiteral("AB-12/3"));
    EXPECT_EQ(scalar(QStringLiteral("select USED_ID from ACTIONS_PAT where ACTIONS_KOD = 7")).toInt(), CurrentUser.ID);
}

TEST_F(PatientWindowsTest, MeasureSaveWaitsForCodeAndDateAndTheWindowStaysWhileThePanelIsOpen)
{
    addBooks();
    addKinds();
    openPatient();
    showMeasures();
    ma("acAdd")->trigger();
    // Saving opens up step by step: neither an empty entry nor a code alone is enough, and the
    // date completes it.
    EXPECT_FALSE(ma("acSave")->isEnabled());
    EXPECT_FALSE(ma("acEdit")->isEnabled());
    EXPECT_TRUE(ma("acAdd")->isEnabled());  // toggles back off
    measures->edDBKod->setText(QStringLiteral("5"));
    EXPECT_FALSE(ma("acSave")->isEnabled());
    measures->dteBegin->setValue(kToday);
    EXPECT_TRUE(ma("acSave")->isEnabled());
    // While the panel is open the window refuses to close, so an unfinished entry can't be lost by
    // closing.
    measures->reject();
    EXPECT_TRUE(measures->isVisible());
    // Toggling the add off drops the appended row: nothing pending is left.
    ma("acAdd")->trigger();
    EXPECT_FALSE(measures->pnlInfo->isVisibleTo(measures.get()));
    EXPECT_TRUE(dm->dataSet(QStringLiteral("cdsActionsPat"))->IsEmpty());
    // The same call closes the window now, so it was the open panel that held it before.
    measures->reject();
    EXPECT_FALSE(measures->isVisible());
}

TEST_F(PatientWindowsTest, MeasureEscGivesTheEntryUpThenEndsTheWindow)
{
    addBooks();
    addKinds();
    addMeasure(900, 5, kToday.addDays(-30));
    openPatient();
    showMeasures();
    ma("acEdit")->trigger();
    // Changes the code from 5 to 7, so that giving up has something to undo.
    measures->edDBKod->setText(QStringLiteral("7"));
    // Shift+Esc is no Esc of the panel.
    QTest::keyClick(measures->edDBMyHospital, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(measures->pnlInfo->isVisibleTo(measures.get()));
    // The plain key closes the panel and leaves the window open; the next one, sent to the grid,
    // ends the window.
    QTest::keyClick(measures->edDBMyHospital, Qt::Key_Escape);
    EXPECT_FALSE(measures->pnlInfo->isVisibleTo(measures.get()));
    EXPECT_TRUE(measures->isVisible());
    // The data set holds the old code again, so the edit was undone and not just hidden.
    EXPECT_EQ(dm->dataSet(QStringLiteral("cdsActionsPat"))->FieldByName(QStringLiteral("ACTIONS_KOD")).AsInteger(), 5);
    QTest::keyClick(measures->dbgActionsPat, Qt::Key_Escape);
    EXPECT_FALSE(measures->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("select ACTIONS_KOD from ACTIONS_PAT where ID = 900")).toInt(), 5);
}

TEST_F(PatientWindowsTest, CancelledMeasureChangeIsNeitherShownNorWrittenLater)
{
    addBooks();
    addKinds();
    addMeasure(900, 5, kToday.addDays(-30));
    openPatient();
    showMeasures();
    // The edit fills the controls from the stored row, and the name of the kind is looked up by
    // its code.
    ma("acEdit")->trigger();
    EXPECT_EQ(measures->edDBKod->text(), QStringLiteral("5"));
    EXPECT_EQ(measures->laActionName->text(), QStringLiteral("Вакцинация"));
    EXPECT_EQ(measures->dteBegin->value().toDate(), kToday.addDays(-30));
    measures->edDBKod->setText(QStringLiteral("7"));
    ma("acCancel")->trigger();
    // This local hides the fixture's rows() for the rest of the test, so the database is asked
    // through scalar and count.
    ClientDataSet *rows = dm->dataSet(QStringLiteral("cdsActionsPat"));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ACTIONS_KOD")).AsInteger(), 5);
    // A later add saves only itself.
    ma("acAdd")->trigger();
    measures->edDBKod->setText(QStringLiteral("7"));
    measures->dteBegin->setValue(kToday);
    ma("acSave")->trigger();
    // If the cancelled change were still pending, the save of the new row would have carried it
    // along and 900 would now hold 7.
    EXPECT_EQ(scalar(QStringLiteral("select ACTIONS_KOD from ACTIONS_PAT where ID = 900")).toInt(), 5);
    // One row is the new measure; a second would be the cancelled change to 900.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_PAT where ACTIONS_KOD = 7")), 1);

    // Delete asks first.
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), 900));
    messages.queueAnswer(MessageButton::Yes);
    ma("acDel")->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_PAT where ID = 900")), 0);
}

TEST_F(PatientWindowsTest, MeasuresWithoutTheRightOnlyBrowse)
{
    addBooks();
    addKinds();
    addMeasure(1, 5, kToday);
    openPatient();
    showMeasures(false);
    // Saving is switched off along with the commands that open an entry, so no path to writing is
    // left among the actions.
    for (const char *name : {"acAdd", "acEdit", "acDel", "acSave"})
        EXPECT_FALSE(ma(name)->isEnabled()) << name;
    EXPECT_TRUE(ma("acExit")->isEnabled());
}

TEST_F(PatientWindowsTest, MeasureKindPickerFillsTheCode)
{
    addBooks();
    addKinds();
    openPatient();
    ReferenceBookCall asked;
    registry().SetLink(links::ReferenceBookWindow,
                       [&asked](QWidget *, const ReferenceBookCall &call) -> std::optional<PickedRow> {
                           asked = call;
                           // The answer has ID 2 and code 7; the box must then show 7, which
                           // proves that the code is taken and not the ID.
                           return PickedRow{2, QStringLiteral("7"), QStringLiteral("Массаж")};
                       });
    showMeasures();
    ma("acAdd")->trigger();
    measures->PickMeasureKind();
    EXPECT_EQ(asked.book, QStringLiteral("Мероприятия"));
    EXPECT_EQ(asked.editMode, 0);
    EXPECT_EQ(measures->edDBKod->text(), QStringLiteral("7"));
    EXPECT_EQ(measures->laActionName->text(), QStringLiteral("Массаж"));
    // The link refers to a local of this test, so it is removed once the picking is done.
    registry().SetLink(links::ReferenceBookWindow, nullptr);
    // Enter checks a typed code.
    measures->edDBKod->setText(QStringLiteral("99"));
    // An unknown code also clears the name, so the label can't go on showing "Массаж" beside 99.
    QTest::keyClick(measures->edDBKod, Qt::Key_Return);
    EXPECT_TRUE(measures->laActionName->text().isEmpty());
    measures->edDBKod->setText(QStringLiteral("5"));
    QTest::keyClick(measures->edDBKod, Qt::Key_Return);
    EXPECT_EQ(measures->laActionName->text(), QStringLiteral("Вакцинация"));
    // One message for two checks: the good code 5 passes without a word.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код мероприятия отсутствует в справочнике")});
}

// ---- Notices ------------------------------------------------------------------------------

TEST_F(PatientWindowsTest, NewNoticeFromTheMainWindowHasItsDefaultsAndNoVisit)
{
    addBooks();
    addNoticeBooks();
    openPatient();
    // The current clinic is the source of the new notice's LPU and has to be set before the window
    // opens.
    CurrentLpuCode = 26;
    showNotices();
    ClientDataSet &n = noticeRows();
    // Nobody pressed "add": the window starts the new notice itself as it opens.
    EXPECT_EQ(n.State(), platform::db::DataSetState::Insert);
    // The key is given at the start and not at the save, so the test can note it and find the
    // stored row by it.
    EXPECT_GT(n.FieldByName(QStringLiteral("IDI")).AsInteger(), 0);
    EXPECT_EQ(n.FieldByName(QStringLiteral("LPU")).AsInteger(), 26);
    EXPECT_EQ(n.FieldByName(QStringLiteral("WAY")).AsString(), QStringLiteral("Половой"));
    for (const char *flag : {"AIDS", "REINF", "RAPE", "KAOL", "CONTACT"})
        EXPECT_EQ(n.FieldByName(QString::fromLatin1(flag)).AsInteger(), 0) << flag;
    // Opened from the main window there is no visit to take a date from, so it stays empty for the
    // user to fill.
    EXPECT_TRUE(n.FieldByName(QStringLiteral("DATED")).IsNull());
    EXPECT_TRUE(notices->bSave->isEnabled());

    // Saving without a date is refused.
    n.FieldByName(QStringLiteral("PLACE")).SetValue(1);
    saveNotice();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задана дата диагноза!")});
    messages.clear();
    const int idi = n.FieldByName(QStringLiteral("IDI")).AsInteger();
    fillNotice(kToday);
    notices->cbAIDS->setChecked(true);
    saveNotice();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(';').toStdString();
    // No visit is linked, while the patient and the user are recorded even though the test never
    // set them.
    EXPECT_TRUE(stored("IDV", idi).isNull());
    EXPECT_EQ(stored("AIDS", idi).toInt(), 1);
    EXPECT_EQ(stored("PATIENT_ID", idi).toInt(), 1);
    EXPECT_EQ(stored("USER_ID", idi).toInt(), CurrentUser.ID);
    closeNotices();
}

TEST_F(PatientWindowsTest, NewNoticeFromTheVisitEditorTakesTheVisit)
{
    addBooks();
    addNoticeBooks();
    // The visit supplies the date and the doctor, and its main diagnosis supplies the MKB code;
    // these are the values looked for further down.
    addVisit(40, 1, QDate(2025, 3, 4));
    DiagnosisRow(rows(), 20, 40, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    openPatient();
    CurrentLpuCode = 26;
    // The editor has to be open on visit 40 before the notice window is built, because the new
    // notice takes its values from there.
    auto editor = showEditor();
    goToVisit(40);
    QApplication::processEvents();
    // A precondition: if the editor has not shown its doctor yet, the comparisons below would fail
    // for the wrong reason, so the test stops here.
    ASSERT_EQ(editor->edKodDoctor->text().trimmed(), QStringLiteral("101"));
    // The caller value 2 stands for the visit editor, the same number that the openers' test finds
    // in ServicesOpenMode for it.
    showNotices(true, 2);
    ClientDataSet &n = noticeRows();
    EXPECT_EQ(n.FieldByName(QStringLiteral("DATED")).AsDate(), QDate(2025, 3, 4));
    EXPECT_EQ(n.FieldByName(QStringLiteral("KODVR")).AsInteger(), 101);
    EXPECT_EQ(n.FieldByName(QStringLiteral("NAMEVR")).AsString(), QStringLiteral("Иванова"));
    EXPECT_EQ(n.FieldByName(QStringLiteral("SPECVR")).AsInteger(), 11);
    EXPECT_EQ(n.FieldByName(QStringLiteral("SPEC2")).AsInteger(), 11);
    EXPECT_EQ(n.FieldByName(QStringLiteral("MKB")).AsString(), QStringLiteral("I10"));
    // The notice stores the code I10, and the window shows the name found for it.
    EXPECT_EQ(notices->edViewMKB->text(), QStringLiteral("Гипертензия"));
    const int idi = n.FieldByName(QStringLiteral("IDI")).AsInteger();
    // The date came with the visit, so the place is the one required field still missing.
    n.FieldByName(QStringLiteral("PLACE")).SetValue(1);
    saveNotice();
    // The link to the visit, which stays null for a notice from the main window.
    EXPECT_EQ(stored("IDV", idi).toInt(), 40);
    closeNotices();
    editor.reset();
}

TEST_F(PatientWindowsTest, InpatientPlaceNeedsABedProfileAndAnotherPlaceEmptiesIt)
{
    addBooks();
    addNoticeBooks();
    openPatient();
    showNotices();
    fillNotice(kToday, 2);
    // The place was set in the field and not through its control, so the window has to be told to
    // show the notice again before the profile box appears.
    notices->ShowNotice();
    EXPECT_TRUE(notices->ledProfile->isVisibleTo(notices.get()));
    saveNotice();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан профиль койки")});
    messages.clear();
    // A profile is given first, so that there is something for the change of place to empty.
    noticeRows().FieldByName(QStringLiteral("PROFILK")).SetValue(3);
    notices->ledPlace->setText(QStringLiteral("1"));
    // The handler is called directly in place of a real loss of focus; true means that the entry
    // is accepted. A profile left behind by the old place would be hidden from the user and still
    // be saved, so it is emptied together with the hiding.
    EXPECT_TRUE(notices->ledPlaceExit());
    EXPECT_TRUE(noticeRows().FieldByName(QStringLiteral("PROFILK")).IsNull());
    EXPECT_FALSE(notices->ledProfile->isVisibleTo(notices.get()));
    closeNotices();
}

TEST_F(PatientWindowsTest, SameDateNoticeAsksAndTheEditedOneDoesNotCountAgainstItself)
{
    addBooks();
    addNoticeBooks();
    addNotice(500, QDate(2025, 1, 10));
    openPatient();
    showNotices();
    // The new notice gets the date of the stored one, which is what brings up the question.
    fillNotice(QDate(2025, 1, 10));
    messages.queueAnswer(MessageButton::No);
    saveNotice();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Извещение за эту же дату уже есть!\rСохранить тем не менее?")});
    // After "No" the new notice is not written, and it stays open as an entry until it is
    // cancelled.
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 1);
    // Drops the new notice; otherwise the window would still be busy with it when 500 is looked
    // up.
    notices->bCancelClick();
    messages.clear();
    // The stored notice changed on its own date: no question.
    ASSERT_TRUE(noticeRows().Locate(QStringLiteral("IDI"), 500));
    // Starts the editing of 500. Its own date is in the table already, so a check that did not
    // leave the row itself out would ask here.
    notices->acRenameExecute();
    // Choosing the way is stored as its text, and this choice also hides cbNas.
    notices->BoxWay->setCurrentIndex(2);
    EXPECT_FALSE(notices->cbNas->isVisibleTo(notices.get()));
    saveNotice();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(';').toStdString();
    EXPECT_EQ(stored("WAY", 500).toString(), QStringLiteral("Трансплацентарный"));
    closeNotices();
    // Shown again as it was chosen.
    showNotices(false);
    ASSERT_TRUE(noticeRows().Locate(QStringLiteral("IDI"), 500));
    EXPECT_EQ(notices->BoxWay->currentText(), QStringLiteral("Трансплацентарный"));
    EXPECT_FALSE(notices->cbNas->isVisibleTo(notices.get()));
    closeNotices();
}

TEST_F(PatientWindowsTest, DeletedNoticeLeavesTheDatabaseOnlyAtClose)
{
    addBooks();
    addNoticeBooks();
    addNotice(500, QDate(2025, 1, 10));
    openPatient();
    showNotices();
    // The first cancel gives up the notice that the window started on opening, so that the stored
    // one can be reached.
    notices->bCancelClick();
    ASSERT_TRUE(noticeRows().Locate(QStringLiteral("IDI"), 500));
    notices->acDelExecute();
    // The row is gone from the data set but still in the table; the deletion waits for the window
    // to be accepted.
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 1);
    closeNotices();
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 0);
}

TEST_F(PatientWindowsTest, RefusedDeletionAtCloseIsShown)
{
    addBooks();
    addNoticeBooks();
    addNotice(500, QDate(2025, 1, 10));
    rows().execute(QStringLiteral("create exception E_KEEP 'Извещение удалять нельзя'"));
    // Makes the database itself refuse the deletion, so that the error arises where the window
    // can't foresee it: at the write on closing.
    rows().execute(QStringLiteral("create trigger NOTICE_KEEP for NOTICE before delete as begin exception E_KEEP; end"));
    openPatient();
    showNotices(false);
    notices->acDelExecute();  // no right: nothing happens
    // Without the right the row stays even in the data set, and closing therefore has nothing to
    // write and nothing to report.
    EXPECT_EQ(noticeRows().RecordCount(), 1);
    closeNotices();
    showNotices();
    notices->bCancelClick();
    notices->acDelExecute();
    closeNotices();
    // Exactly one message from both showings together; the ASSERT also guards the use of first()
    // below.
    ASSERT_EQ(messages.records().size(), 1u);
    // The text of the database error may follow, so only the beginning is compared.
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при удалении извещения")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 1);
}

TEST_F(PatientWindowsTest, NoticeFieldChecks)
{
    // The space belongs to the first name and the dot to the patronymic. Both parts give "Сидоров
    // И.П.", the first name alone gives "Сидоров И" with no dot, the patronymic alone gives
    // "Сидоров.П.", and a surname alone stays as it is.
    EXPECT_EQ(TfmIzve::DoctorShortName(QStringLiteral("Сидоров"), QStringLiteral("Иван"), QStringLiteral("Петрович")),
              QStringLiteral("Сидоров И.П."));
    EXPECT_EQ(TfmIzve::DoctorShortName(QStringLiteral("Сидоров"), QStringLiteral("Иван"), {}),
              QStringLiteral("Сидоров И"));
    EXPECT_EQ(TfmIzve::DoctorShortName(QStringLiteral("Сидоров"), {}, QStringLiteral("Петрович")),
              QStringLiteral("Сидоров.П."));
    EXPECT_EQ(TfmIzve::DoctorShortName(QStringLiteral("Сидоров"), {}, {}), QStringLiteral("Сидоров"));

    addBooks();
    addNoticeBooks();
    openPatient();
    showNotices();
    // The end of pregnancy before its presence.
    notices->ledPregEnd->setText(QStringLiteral("1"));
    // Change and exit handlers are called directly in this test, so that their results don't
    // depend on focus. The refused value is also cleared out of the box.
    notices->ledPregEndChange();
    EXPECT_TRUE(notices->ledPregEnd->text().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задано значение поля \"Наличие беременности\"!")});
    messages.clear();
    // The notice date: empty, and in the future.
    EXPECT_FALSE(notices->dteDateNExit());
    notices->dteDateN->setValue(kToday.addDays(1));
    EXPECT_FALSE(notices->dteDateNExit());
    notices->dteDateN->setValue(kToday);
    EXPECT_TRUE(notices->dteDateNExit());
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Не задана дата диагноза!"), QStringLiteral("Будущее пока недоступно!")}));
    messages.clear();
    // The removal date.
    notices->dteOut->setValue(QDate(1889, 12, 31));
    // Makes sure the control has kept the early date. Were it turned into an empty one, the check
    // below would be tried on no date at all.
    ASSERT_FALSE(notices->dteOut->isNull());
    EXPECT_FALSE(notices->dteOutExit());
    // The first date accepted; one day earlier is refused, and the message repeats the date as
    // typed.
    notices->dteOut->setValue(QDate(1890, 1, 1));
    EXPECT_TRUE(notices->dteOutExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некорректное значение даты\r31.12.1889")});
    messages.clear();
    // A letter in the clinic code.
    notices->ledLPU->setText(QStringLiteral("2a"));
    notices->ledLPUChange();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Должно быть число")});
    messages.clear();
    // A proper code is put back, so that the steps after this one don't meet the bad one.
    notices->ledLPU->setText(QStringLiteral("26"));
    // A doctor typed: the short name.
    notices->ledKodvr->setText(QStringLiteral("101"));
    EXPECT_TRUE(notices->ledKodvrExit());
    EXPECT_EQ(notices->laSpecvr->text(), QStringLiteral("Иванова А.П."));

    // A picked in-patient place shows the bed profile.
    registry().RegisterPicker(QStringLiteral("NOTICE_PLACE"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{4, QStringLiteral("2"), QStringLiteral("Дневной Стационар")};
    });
    notices->Pick(notices->ledPlace);
    // The picker gave ID 4 and code 2, and the field must hold the code. The bed profile then
    // appears without a call to ShowNotice, as picking refreshes the window itself.
    EXPECT_EQ(noticeRows().FieldByName(QStringLiteral("PLACE")).AsInteger(), 2);
    EXPECT_EQ(notices->laPlace->text(), QStringLiteral("Дневной Стационар"));
    EXPECT_TRUE(notices->ledProfile->isVisibleTo(notices.get()));
    closeNotices();

    // Without the right no picker opens.
    bool picked = false;
    // Takes the place of the picker registered above under the same name, and just notes whether
    // it was called.
    registry().RegisterPicker(QStringLiteral("NOTICE_PLACE"), [&picked](QWidget *) -> std::optional<PickedRow> {
        picked = true;
        return std::nullopt;
    });
    showNotices(false);
    notices->Pick(notices->ledPlace);
    EXPECT_FALSE(picked);
    EXPECT_FALSE(notices->ledPlace->isEnabled());
    closeNotices();
    // The picker refers to the local flag, so it must not stay registered after the test.
    registry().RegisterPicker(QStringLiteral("NOTICE_PLACE"), nullptr);
}

TEST_F(PatientWindowsTest, LeavingAnEmptyNoticeDateInTheOpenWindowKeepsTheFocus)
{
    addBooks();
    addNoticeBooks();
    openPatient();
    // This test goes through the real opener and not showNotices, so the right has to be set by
    // hand.
    CurrentUser.IZVE_EDIT = true;
    bool back = false;
    // Must be arranged before OpenNotices, which doesn't return until the window has been closed;
    // the steps run while it is open.
    platform::ui::testkit::whenModal<TfmIzve>([&](TfmIzve *w) {
        w->activateWindow();
        w->dteDateN->setFocus();
        QApplication::processEvents();
        w->cbAIDS->setFocus();
        // The focus need not come back within the same event, so a few rounds are allowed before
        // it is looked at.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // Kept in a local because the window is gone by the time the result is checked.
        back = w->dteDateN->hasFocus();
        w->bCancelClick();  // drops the new notice
        w->bCancelClick();  // closes
    });
    EXPECT_TRUE(visits::OpenNotices(*dm, nullptr, visits::FromMainWindow));
    EXPECT_TRUE(back);
    // One message: giving the focus back must not set off the check a second time.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задана дата диагноза!")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 0);
}

TEST_F(PatientWindowsTest, NoticeEnterSkipsTheHiddenControls)
{
    addBooks();
    addNoticeBooks();
    openPatient();
    showNotices();
    // Enter is followed by looking at the application's focus widget, which needs an active
    // window.
    notices->activateWindow();
    QApplication::processEvents();
    // Puts the focus on a control, presses Enter there and returns the control that has the focus
    // afterwards.
    const auto enterFrom = [&](QWidget *from) {
        from->setFocus();
        QApplication::processEvents();
        QTest::keyClick(from, Qt::Key_Return);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    EXPECT_EQ(enterFrom(notices->BoxWay), notices->cbNas);
    // With the first way cbNas is the next stop; this way hides it, and Enter goes on to ledPreg.
    notices->BoxWay->setCurrentIndex(1);
    EXPECT_EQ(enterFrom(notices->BoxWay), notices->ledPreg);
    EXPECT_EQ(enterFrom(notices->cbKAOL), notices->ledObst);
    EXPECT_EQ(enterFrom(notices->cbAIDS), notices->medKodMKB);
    // (A code there, or leaving the box would refuse it.)
    notices->medKodMKB->setText(QStringLiteral("I10"));
    EXPECT_EQ(enterFrom(notices->eBpri), notices->ledSpec2);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(';').toStdString();
    closeNotices();
}

// ---- Openers --------------------------------------------------------------------------------

TEST_F(PatientWindowsTest, EmptyListsWithoutTheEditRightOpenNothing)
{
    addBooks();
    openPatient();
    CurrentUser.SERV_EDIT = false;
    CurrentUser.IZVE_EDIT = false;
    // False tells the caller that no window was opened. The mode is set all the same, and it
    // decides between the two wordings for an empty list of services.
    EXPECT_FALSE(visits::OpenServices(*dm, nullptr, visits::FromMainWindow));
    EXPECT_EQ(ServicesOpenMode, 1);
    EXPECT_FALSE(visits::OpenServices(*dm, nullptr, visits::FromVisitEditor));
    EXPECT_EQ(ServicesOpenMode, 2);
    EXPECT_FALSE(visits::OpenNotices(*dm, nullptr, visits::FromMainWindow));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Оказанных услуг не имеет"),
                                             QStringLiteral("Медицинских услуг нет"), QStringLiteral("Извещений нет")}));
    for (const auto &r : messages.records())
        EXPECT_EQ(r.caption, QStringLiteral("Сообщение"));
    // The opener had to read the list to find it empty, and it leaves the data set closed after
    // the refusal.
    EXPECT_FALSE(dm->cdsServ->Active());

    // With the right each opens on the empty list, and a new notice from
    // the main window is started.
    messages.clear();
    CurrentUser.SERV_EDIT = true;
    CurrentUser.IZVE_EDIT = true;
    // Set inside the modal handlers and checked afterwards, so a window that never opened fails
    // the test.
    bool servShown = false, noticeStarted = false;
    platform::ui::testkit::whenModal<TfmServ>([&](TfmServ *w) {
        servShown = true;
        w->reject();
    });
    EXPECT_TRUE(visits::OpenServices(*dm, nullptr, visits::FromMainWindow));
    platform::ui::testkit::whenModal<TfmIzve>([&](TfmIzve *w) {
        // The state is read while the window is open, since rejecting it gives the new notice up.
        noticeStarted = noticeRows().State() == platform::db::DataSetState::Insert;
        // The module points to the window while it is open, and the pointer is null again after
        // closing, so nothing can reach a destroyed window through it.
        EXPECT_EQ(dm->NoticeWindow, w);
        w->reject();
    });
    EXPECT_TRUE(visits::OpenNotices(*dm, nullptr, visits::FromMainWindow));
    EXPECT_TRUE(servShown);
    EXPECT_TRUE(noticeStarted);
    EXPECT_EQ(dm->NoticeWindow, nullptr);
    EXPECT_EQ(NoticeOpenMode, 0);
    // Looking at the empty lists and leaving writes nothing, not even the notice that was started.
    EXPECT_EQ(count(QStringLiteral("select count(*) from NOTICE")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from SERVICES")), 0);
}

} // namespace
