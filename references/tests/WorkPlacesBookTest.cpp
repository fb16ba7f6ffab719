// The work places of patients over a fresh database.
#include "references/TWPlacesFM.h"
#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "references/TWPlacesFMSupport.h"
#include "references/tests/ReferencesFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using platform::db::ClientDataSet;
using platform::ui::MessageButton;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Opens the work places form over the fixture's database and adds places and patients directly to
// their tables. It also keeps the one signal connection a test may make, so that it can be cut in
// the teardown.
class WorkPlacesBookTest : public ReferencesDbTest
{
protected:
    void TearDown() override
    {
        // The connected lambda holds a reference to a local of its test, while the current patient
        // object outlives that test. Cutting the connection here also covers a test ended early by
        // an assertion. If nothing was connected, the call does nothing.
        QObject::disconnect(refreshCount);
        ReferencesDbTest::TearDown();
    }
    std::unique_ptr<TWPlacesFM> open(int editMode = 1)
    {
        auto fm = std::make_unique<TWPlacesFM>();
        fm->EditMode = editMode;
        fm->show();
        return fm;
    }
    QMetaObject::Connection refreshCount;
    void addPlace(int id, int code, const QString &name, int region = 0)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("WORKING_PLACES"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .set(QStringLiteral("KOD_REGION"), region)
            .insert();
        // Closed and reopened so that the client data set picks up the row inserted behind its
        // back.
        dm->dataSet(QStringLiteral("cdsWPlaces"))->Close();
        dm->dataSet(QStringLiteral("cdsWPlaces"))->Open();
    }
    // A patient is tied to a place by the place's code, KOD, not by its ID.
    void addPatient(int idp, int place)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("WORKING_PLACE_KOD"), place)
            .insert();
    }
    // Ordered by patient key, so each position in the list stands for the same patient before and
    // after a replacement.
    QStringList patientPlaces()
    {
        QStringList out;
        const auto rows = db().query(QStringLiteral("SELECT WORKING_PLACE_KOD FROM PATIENT ORDER BY IDP"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("WORKING_PLACE_KOD")).toString();
        return out;
    }
    static QLineEdit *edit(TWPlacesFM *fm, const char *name)
    {
        return findWidget<QLineEdit>(fm, QString::fromLatin1(name));
    }
};

TEST_F(WorkPlacesBookTest, AddingToAnEmptyBookProposesCodeTwoAndSavesTheRow)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(edit(fm.get(), "edKod")->text(), QStringLiteral("2"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("завод"));
    // Checked before saving: the first letter is raised in the editor itself, not on the way to
    // the database.
    EXPECT_EQ(edit(fm.get(), "edName")->text(), QStringLiteral("Завод"));
    typeText(edit(fm.get(), "edKpp"), QStringLiteral("770101001"));
    findWidget<QPushButton>(fm.get(), QStringLiteral("btnSave"))->click();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(fm->PanelShown());
    EXPECT_EQ(names(QStringLiteral("WORKING_PLACES")), QStringList{QStringLiteral("2:Завод")});
    // Asked for separately, as the list compared above holds just code and name.
    const auto row = db().query(QStringLiteral("SELECT KPP FROM WORKING_PLACES"));
    EXPECT_EQ(row.value(0, QStringLiteral("KPP")).toString(), QStringLiteral("770101001"));
}

TEST_F(WorkPlacesBookTest, DuplicateCodeIsRefusedOnAddButNotOnChange)
{
    addPlace(1, 5, QStringLiteral("Завод"));
    addPlace(2, 6, QStringLiteral("Школа"));
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    // Adding fills in a proposed code, so the editor is emptied before another one is typed.
    edit(fm.get(), "edKod")->clear();
    typeText(edit(fm.get(), "edKod"), QStringLiteral("5"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("Фабрика"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Предприятие с таким кодом уже есть в справочнике")});
    EXPECT_TRUE(fm->PanelShown());
    fm->reject(); // Esc drops the new row
    EXPECT_TRUE(fm->isVisible());
    // Two rows again: the refused one is gone from the data set, not merely hidden with the panel.
    EXPECT_EQ(fm->DataSet()->RecordCount(), 2);

    messages.clear();
    ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("KOD"), 6));
    triggerAction(fm.get(), QStringLiteral("acEdit"));
    edit(fm.get(), "edKod")->clear();
    typeText(edit(fm.get(), "edKod"), QStringLiteral("5"));
    // Unlike an addition, a change may take a code already in use: place 6 becomes a second 5
    // without any message.
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    QStringList stored = names(QStringLiteral("WORKING_PLACES"));
    // Both rows now have code 5, which no longer settles their order, so the texts are sorted
    // before comparing.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("5:Завод"), QStringLiteral("5:Школа")}));
    // The save closed the panel, so this reject closes the form at once.
    fm->reject();
    EXPECT_FALSE(fm->isVisible());
}

// The editor lets "12x" through, and the text fails only when the save converts it to a number.
// One error message is shown, and the new row stays neither in the data set nor in the table.
TEST_F(WorkPlacesBookTest, ACodeThatIsNoNumberEndsInTheSaveErrorAndDropsTheRow)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    edit(fm.get(), "edKod")->clear();
    typeText(edit(fm.get(), "edKod"), QStringLiteral("12x"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("Завод"));
    fm->acSaveExecute();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка 2 при сохранении места работы:\rEConvertError  ")));
    EXPECT_EQ(fm->DataSet()->RecordCount(), 0);
    EXPECT_TRUE(names(QStringLiteral("WORKING_PLACES")).isEmpty());
}

TEST_F(WorkPlacesBookTest, APlaceInUseIsNotDeleted)
{
    addPlace(1, 5, QStringLiteral("Завод"));
    addPatient(1, 5);
    auto fm = open();
    // The only place is already the current row. No question precedes the refusal, so no answer
    // has to be queued.
    fm->acDelExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("На это предприятие есть ссылки у пациентов.\r\rУдаление невозможно.")});
    EXPECT_EQ(names(QStringLiteral("WORKING_PLACES")).size(), 1);
}

// Copy remembers the current place, and assign moves its patients to the place that is current by
// then. With patients at 5, 6 and 5, copying 5 and assigning on 6 leaves all three at 6.
TEST_F(WorkPlacesBookTest, AssignMovesEveryPatientAfterCopyAndForgetsTheCopy)
{
    addPlace(1, 5, QStringLiteral("Завод"));
    addPlace(2, 6, QStringLiteral("Школа"));
    addPatient(1, 5);
    addPatient(2, 6);
    addPatient(3, 5);
    int refreshed = 0;
    // Counts the announcements that the patients have changed. The connection is kept in the
    // fixture because the lambda refers to this local counter.
    refreshCount = QObject::connect(&currentPatient(), &CurrentPatient::PatientsChanged, [&refreshed] { ++refreshed; });
    auto fm = open();
    ClientDataSet *ds = fm->DataSet();

    ASSERT_TRUE(ds->Locate(QStringLiteral("KOD"), 6));
    fm->acAssignExecute(); // nothing copied yet: nothing asked
    EXPECT_EQ(messages.texts(), QStringList());

    ASSERT_TRUE(ds->Locate(QStringLiteral("KOD"), 5));
    triggerAction(fm.get(), QStringLiteral("acCopy"));
    ASSERT_TRUE(ds->Locate(QStringLiteral("KOD"), 6));
    messages.queueAnswer(MessageButton::No);
    fm->acAssignExecute();
    // No is the default button, so pressing Enter without reading does not move patients.
    EXPECT_EQ(messages.records().back().defaultButton, MessageButton::No);
    EXPECT_EQ(fm->CopiedCode(), 0) << "forgotten on No too";
    EXPECT_EQ(patientPlaces(), (QStringList{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("5")}));

    // The refusal above dropped the copied code, so the second round has to copy place 5 again.
    messages.clear();
    ASSERT_TRUE(ds->Locate(QStringLiteral("KOD"), 5));
    triggerAction(fm.get(), QStringLiteral("acCopy"));
    ASSERT_TRUE(ds->Locate(QStringLiteral("KOD"), 6));
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(fm.get(), QStringLiteral("acAssign"));
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Вы действительно хотите место работы \r\"Завод\" заменить на \"Школа\" ?"),
                           QStringLiteral("Успешное завершение замены места работы.")}));
    EXPECT_EQ(patientPlaces(), (QStringList{QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("6")}));
    // One announcement over both rounds: the answer No changed no patient and must not trigger a
    // refresh.
    EXPECT_EQ(refreshed, 1);
}

// Copying only remembers a code and stays allowed without the right. Assigning rewrites patients,
// so it is blocked along with adding.
TEST_F(WorkPlacesBookTest, AssignNeedsTheEditRight)
{
    addPlace(1, 5, QStringLiteral("Завод"));
    CurrentUser.REF_REGISTER_EDIT = false;
    auto fm = open(0);
    EXPECT_FALSE(fm->findChild<QAction *>(QStringLiteral("acAssign"))->isEnabled());
    EXPECT_TRUE(fm->findChild<QAction *>(QStringLiteral("acCopy"))->isEnabled());
    EXPECT_FALSE(fm->findChild<QAction *>(QStringLiteral("acAdd"))->isEnabled());
}

TEST_F(WorkPlacesBookTest, TerritoryFilterStaysForTheNextOpening)
{
    addPlace(1, 5, QStringLiteral("Завод"), 69);
    addPlace(2, 6, QStringLiteral("Школа"), 77);
    {
        auto fm = open();
        fm->ApplyRegionFilter(69);
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
        auto *box = findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"));
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->toolTip(), QStringLiteral("Отключить фильтр"));
        fm->reject();
    }
    auto fm = open();
    EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
    auto *box = findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"));
    EXPECT_TRUE(box->isEnabled());
    // The list is still narrowed to territory 69, yet the box of the new form starts unticked. The
    // first click ticks it and the second unticks it, which removes the filter and brings back
    // both rows.
    EXPECT_FALSE(box->isChecked());
    box->click();
    box->click();
    EXPECT_EQ(fm->DataSet()->RecordCount(), 2);
    EXPECT_TRUE(dm->StatIni().SectionExists(QStringLiteral("WORK_PLACES")));
}

// Needs neither the database nor a form: the search runs on a four-row data set held in memory.
TEST(WorkPlacesSearchTest, SearchesAFieldFromTheTopOrPastTheCurrentRow)
{
    ClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("NAME"), platform::db::FieldType::String, 40);
    ds.CreateDataSet();
    // Row 2 only contains the word. Row 3 has blanks around it and must still count as a whole
    // match, so the comparison trims the value as well as ignoring case.
    for (const char *name : {"Завод", "Заводоуправление", " завод ", "Школа"})
        ds.AppendRecord({QString::fromUtf8(name)});
    // Subset 0 takes the whole list and 1 the rows past the cursor; direction 0 goes down and 1
    // up. Found is the expected row number, with 0 for none. In the second case the search leaves
    // row 1, passes row 2 as only containing the word, and stops at 3.
    const struct { const char *text; bool whole; int subset; int direction; int from; int found; } cases[] = {
        {"ЗАВОД", true, 0, 0, 4, 1},  // the whole list from the top
        {"ЗАВОД", true, 1, 0, 1, 3},  // from the cursor: never the current row
        {"ЗАВОД", false, 1, 0, 1, 2}, // containing it
        {"ЗАВОД", true, 0, 1, 1, 3},  // upwards from the bottom
        {"ШКОЛА", true, 1, 1, 4, 0},  // upwards past the cursor: none
    };
    for (const auto &c : cases) {
        TSearchState state;
        state.SearchText = QString::fromUtf8(c.text);
        state.SearchWholeWord = c.whole;
        state.SearchSubset = c.subset;
        state.SearchDirection = c.direction;
        ds.SetRecNo(c.from);
        const FindOutcome outcome = FindNextInField(ds, QStringLiteral("NAME"), state);
        EXPECT_EQ(outcome, c.found ? FindOutcome::Found : FindOutcome::NotFound) << c.text << c.from;
        // A failed search must leave the cursor on the row it started from.
        EXPECT_EQ(ds.RecNo(), c.found ? c.found : c.from) << c.text << c.from;
    }
}

} // namespace
