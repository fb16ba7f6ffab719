// The vaccination card headless over fresh databases: its caption, the
// vaccinations and planned entries, the entry panel's proposals, checks and
// writes, "Сделать прививку", the template panel, the pages "Отводы" and
// "Информация", the template editor, and the card's links.
#include "ImunFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunCardRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "immunisation/RegisterImmunisation.h"
#include "immunisation/TfrmInputShem.h"
#include "immunisation/TfrmMain.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>

#include <QThread>

#include <functional>
#include <thread>

namespace {

using platform::db::ClientDataSet;
namespace ui = platform::ui;

// Fixture for the card's tests. SetUp seeds one small reference set, and the tests name its rows
// by bare key: patient 1, user 5, kinds 1 and 2, complex 10 with two steps, preparation 1, unit 1,
// source 1, results 1 and 2, diagnosis 3. Changing a key or value here changes what the tests
// below expect.
class Card : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so without this
        // check the inserts below would still run on a database that failed to come up.
        if (HasFatalFailure())
            return;
        row(QStringLiteral("PATIENT")).set("IDP", 1).set("LAST_NAME", "Иванов").set("FIRST_NAME", "Иван")
            .set("MIDDLE_NAME", "Иванович").set("BIRTHDAY", QDate(2003, 2, 1)).set("SNILS_KOD", "123-456-789 01")
            .insert();
        addUser(5, QStringLiteral("DOC"), QStringLiteral("x"), 1);
        kind(1, QStringLiteral("V1"));
        kind(2, QStringLiteral("V2"));
        complex(10, QStringLiteral("Корь"));
        step(101, 10, 1);
        step(102, 10, 2);
        row(QStringLiteral("IMUN_IZM")).set("IDIZ", 1).set("NAME_IZM", "мл").insert();
        row(QStringLiteral("IMUN_IST")).set("ID_IST", 1).set("NAME_IST", "Россия").insert();
        row(QStringLiteral("IMUN_PREP")).set("IDPR", 1).set("NAME_PREP", "ЖКВ").set("SERIA", "S-1").set("ID_IST", 1)
            .insert();
        // Ties the preparation to the complex with its dose and unit. The entry panel's "0,5" and
        // the template editor's 0.5 with unit 1 both come from this row.
        row(QStringLiteral("IMUN_SHEM_PREP")).set("IDI", 10).set("IDPR", 1).set("DOZA", 0.5).set("ID_IZM", 1).insert();
        // The two results behave differently in the entry panel: 1 closes the diagnosis box, 2
        // opens it.
        row(QStringLiteral("IMUN_RESULT")).set("IDR", 1).set("NAME_RESULT", "Нет").insert();
        row(QStringLiteral("IMUN_RESULT")).set("IDR", 2).set("NAME_RESULT", "Папула").insert();
        row(QStringLiteral("IMUN_DIAGNOS")).set("IDD", 3).set("NAME_DIAGNOS", "Аллергия").insert();
    }
    // Opens a card as user 5 and hands its ownership to the test. The key need not exist: 99 is
    // used to get a card without a patient.
    std::unique_ptr<TfrmMain> card(int idp = 1)
    {
        std::unique_ptr<TfrmMain> c(TfrmMain::CreateCard(nullptr, 5));
        c->SetPatient(idp);
        c->showCart(idp);
        return c;
    }
    // Writes a vaccination of patient 1 straight into the table, past the card's checks, and
    // returns the key the database gave it. A null date would make it a planned entry.
    int vaccination(const QVariant &date, int kindKey = 1)
    {
        return row(QStringLiteral("IMUN_TABL")).set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", kindKey)
            .set("DATE_IMUN", date).set("ID_PREP", 1).set("ID_IZM", 1).set("DOZA_PREP", 0.5)
            .insertReturning("IDIT").toInt();
    }
    // Selects by the key stored as item data, not by position. An unknown key makes findData
    // return -1, which empties the box instead of failing, so a wrong key shows up only in a later
    // check.
    static void choose(QComboBox *box, const QVariant &key)
    {
        box->setCurrentIndex(box->findData(key));
    }
    // The panel filled with the one preparation (dose, unit and source follow it).
    static void fillEntry(TfrmMain &c)
    {
        choose(c.cbPrep, 1);
    }
};

TEST_F(Card, CaptionTellsTheRegisterState)
{
    // The period starts today and has no end, so it covers the current day whenever the test runs.
    row(QStringLiteral("IMUN_PATIENT_ACC")).set("IDP", 1).set("START_ACC", QDate::currentDate()).insert();
    auto c = card();
    EXPECT_EQ(c->windowTitle(),
              QStringLiteral("Карта прививок: Иванов И.И. (01.02.2003) 123-456-789 01 СОСТОИТ НА УЧЕТЕ."));
    // No PATIENT row has key 99, so the caption falls back to its bare title.
    auto other = card(99);
    EXPECT_EQ(other->windowTitle(), QStringLiteral("Карта прививок"));
}

TEST_F(Card, AnUndatedVaccinationIsPlannedUntilItIsGiven)
{
    auto c = card();
    // isHidden tells the panel's own state; isVisible would also be false whenever the window
    // around it is not shown.
    EXPECT_TRUE(c->pnlPlan->isHidden());
    c->AddClick();
    ASSERT_TRUE(c->EntryOpen());
    // Only the preparation is chosen. AddClick has already proposed the kind, and dose, unit,
    // series and source follow the preparation, so the save below passes every check without a
    // date.
    fillEntry(*c);
    EXPECT_EQ(c->edDose->text(), QStringLiteral("0,5"));
    EXPECT_EQ(c->edSeria->text(), QStringLiteral("S-1"));
    EXPECT_EQ(c->cbSource->currentData().toInt(), 1);
    c->SaveClick();
    EXPECT_FALSE(c->EntryOpen());
    // Without a date or a completion mark the row goes to the planned list, and the panel for that
    // list appears only now that it has something to show.
    EXPECT_EQ(c->cdsKart.RecordCount(), 0);
    ASSERT_EQ(c->cdsPlan.RecordCount(), 1);
    EXPECT_FALSE(c->pnlPlan->isHidden());
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID_USER FROM IMUN_TABL")).toInt(), 5);

    // Giving dates the planned row today, which moves the same row from cdsPlan to cdsKart; with
    // the planned list empty its panel hides again.
    c->GiveClick();
    EXPECT_EQ(c->cdsPlan.RecordCount(), 0);
    EXPECT_TRUE(c->pnlPlan->isHidden());
    ASSERT_EQ(c->cdsKart.RecordCount(), 1);
    EXPECT_EQ(c->cdsKart.FieldByName(QStringLiteral("DATE_IMUN")).AsDate(), QDate::currentDate());
    // With no planned entry left it does nothing.
    const int dated = vaccination(QDate(2020, 1, 1));
    c->GiveClick();
    // Had the click fallen through to a given vaccination, its 2020 date would now read today.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_IMUN FROM IMUN_TABL WHERE IDIT = ?"), {dated}).toDate(), QDate(2020, 1, 1));
}

TEST_F(Card, TheKindProposedFollowsTheScheme)
{
    auto c = card();
    c->AddClick();
    // Nothing has been given yet, so the kind of the scheme's first step is proposed.
    EXPECT_EQ(c->cbVid->currentData().toInt(), 1);
    c->CancelClick();
    vaccination(QDate(2020, 1, 1), 2);  // the last step given
    c->AddClick();
    // Kind 2 closes the scheme, so there is no next step to propose. The row was inserted after
    // the card was opened, so the proposal must take account of what is stored when AddClick runs.
    EXPECT_EQ(c->cbVid->currentIndex(), -1);
    // Choosing a preparation does not supply a kind, so the save gets past the preparation check
    // and stops at the next one.
    fillEntry(*c);
    c->SaveClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Необходимо выбрать вид")});
    EXPECT_TRUE(c->EntryOpen());
}

// Each step mends the fault of the step before and leaves exactly one new fault as the first in
// line, on the same open entry. The steps therefore depend on their order and cannot be run
// singly.
TEST_F(Card, ChecksStopInOrder)
{
    auto c = card();
    c->AddClick();
    // The kind proposed by AddClick is removed, so the first save lacks both preparation and kind
    // and must name the preparation alone.
    c->cbVid->setCurrentIndex(-1);
    const struct
    {
        std::function<void()> fill;
        const char *message;
    } steps[] = {
        {[] {}, "Необходимо выбрать препарат"},
        {[&] {
             fillEntry(*c);
             c->cbVid->setCurrentIndex(-1);
         },
         "Необходимо выбрать вид"},
        {[&] {
             choose(c->cbVid, 1);
             // The preparation has filled the unit as well, so it has to be emptied by hand to
             // reach this check.
             c->cbUnit->setCurrentIndex(-1);
         },
         "Необходимо выбрать Ед.изм"},
        {[&] {
             choose(c->cbUnit, 1);
             c->edDose->clear();
         },
         "Необходимо указать дозу"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.message);
        s.fill();
        c->SaveClick();
        // Exactly one message: a save that went on after its first failed check would report
        // several faults at once.
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, QString::fromUtf8(s.message));
        EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Information);
        messages.clear();
        EXPECT_TRUE(c->EntryOpen());
    }
    // The four refused saves must not have left a row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL")), 0);
}

// The entry is completed with the days box left empty and the result "Нет". Such a row is stored
// with -1 in END_COMP and -1 in DIAGNOS, and not with nulls, so code reading these columns has to
// know the marks.
TEST_F(Card, CompletionWithoutTargetAndNoResultAreSavedAsTheirMarks)
{
    auto c = card();
    c->AddClick();
    fillEntry(*c);
    c->chEnd->setChecked(true);
    EXPECT_TRUE(c->edEndDays->isEnabled());
    c->deDate->setValue(QDate(2024, 3, 1));
    // Result 2 opens the diagnosis and reaction fields so that both can be filled; going back to
    // result 1 must then wipe them, or values the user can no longer edit would be saved.
    choose(c->cbResult, 2);
    EXPECT_TRUE(c->cbDiagnos->isEnabled());
    choose(c->cbDiagnos, 3);
    c->edROb->setText(QStringLiteral("нет"));
    choose(c->cbResult, 1);
    EXPECT_FALSE(c->cbDiagnos->isEnabled());
    EXPECT_EQ(c->cbDiagnos->currentIndex(), -1);
    EXPECT_TRUE(c->edROb->text().isEmpty());
    c->deDate->setNull();  // undated, but completed
    c->SaveClick();
    const auto r = db().query(QStringLiteral("SELECT END_COMP, DIAGNOS, R_OB FROM IMUN_TABL")).rows;
    ASSERT_EQ(r.size(), 1);
    // Completed, with no number of days given.
    EXPECT_EQ(r[0].value(0).toInt(), -1);
    // The mark for result "Нет"; the diagnosis 3 chosen earlier must not survive.
    EXPECT_EQ(r[0].value(1).toInt(), -1);
    EXPECT_TRUE(r[0].value(2).isNull());
    // Completed, it is among the vaccinations though it has no date.
    EXPECT_EQ(c->cdsKart.RecordCount(), 1);
    EXPECT_EQ(c->cdsPlan.RecordCount(), 0);
}

TEST_F(Card, AnEditedVaccinationKeepsItsDateWhenTheDateBoxIsEntered)
{
    const int idit = vaccination(QDate(2019, 3, 5));
    auto c = card();
    // The last saved date is static, shared by all cards, and so is set here explicitly. It
    // differs from the row's own date, so a box wrongly overwritten on entry would show
    // 2024-06-01.
    TfrmMain::SetLastSavedDate(QDate(2024, 6, 1));
    ASSERT_TRUE(c->cdsKart.Locate(QStringLiteral("IDIT"), idit));
    // The card's buttons act on the list that has the focus; a headless test names it directly.
    c->SetFocusedList(c->grdKart);
    c->EditClick();
    ASSERT_TRUE(c->EntryOpen());
    EXPECT_EQ(c->Mode(), TfrmMain::EntryMode::Edit);
    EXPECT_EQ(c->cbPrep->currentData().toInt(), 1);
    // Stands for the user entering the date box. In Edit mode the stored date must stay; the last
    // saved date is a proposal for new entries.
    c->DateEntered();
    EXPECT_EQ(c->deDate->value().toDate(), QDate(2019, 3, 5));
    c->SaveClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_IMUN FROM IMUN_TABL WHERE IDIT = ?"), {idit}).toDate(), QDate(2019, 3, 5));
    // Saving an edit also moves the last saved date, here from 2024-06-01 to 2019-03-05, and that
    // is the value the new entry below receives.
    EXPECT_EQ(TfrmMain::LastSavedDate(), QDate(2019, 3, 5));
    // Adding, the box takes the last saved date.
    c->AddClick();
    c->DateEntered();
    EXPECT_EQ(c->deDate->value().toDate(), QDate(2019, 3, 5));
}

TEST_F(Card, OnlyTemplatesInUseAreOfferedAndAnUndatedLineIsPlanned)
{
    row(QStringLiteral("IMUN_INPUT_SHEM")).set("ID_IS", 1).set("ID_USER", 5).set("NAME", "Корь").set("IS_USE", 1).insert();
    row(QStringLiteral("IMUN_INPUT_SHEM")).set("ID_IS", 2).set("ID_USER", 5).set("NAME", "Старый").set("IS_USE", 0).insert();
    // The line carries no date, which is why adding it ends in the planned list.
    row(QStringLiteral("IMUN_INPUT_SHEM_ITM")).set("ID_IS", 1).set("NAME", "V1 без даты").set("IDI", 10).set("IDV", 1)
        .set("ID_PREP", 1).set("ID_IZM", 1).set("DOZA_PREP", 0.5).insert();
    row(QStringLiteral("IMUN_INPUT_SHEM_ITM")).set("ID_IS", 2).set("NAME", "не в ходу").set("IDI", 10).set("IDV", 2).insert();
    auto c = card();
    c->AddTemplateClick();
    // Template 2 has a line too, but its IS_USE is 0, so only the line of template 1 is offered.
    ASSERT_EQ(c->cdsTemplateLines.RecordCount(), 1);
    EXPECT_EQ(c->cdsTemplateLines.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("V1 без даты"));
    // The line is written at once without the entry panel, and the template panel stays open so
    // that further lines can be added.
    c->TemplateAddLineClick();
    EXPECT_FALSE(c->pnlTemplate->isHidden());
    EXPECT_EQ(c->cdsPlan.RecordCount(), 1);
    c->TemplateCloseClick();
    EXPECT_TRUE(c->pnlTemplate->isHidden());
}

// ---- "Отводы" and "Информация" ------------------------------------------------------

TEST_F(Card, ExemptionsForAllInfectionsOrOneAndEditsDiscardedByPageChanges)
{
    infection(1, 1, QStringLiteral("Корь"));
    auto c = card();
    c->ShowPage(1);
    c->OtvodAddClick();
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Add);
    // Neither an infection nor "all infections" is chosen. The card catches this itself and the
    // panel stays in Add mode, so the following steps go on with the same entry.
    c->OtvodSaveClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Произошла ошибка, не указан один из параметров")});
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Add);
    c->chOtvAll->setChecked(true);
    // Without an end date the database refuses it: its message, and the
    // panel stays.
    messages.clear();
    c->deOtvEnd->setNull();
    c->OtvodSaveClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Add);
    c->deOtvEnd->setValue(QDate::currentDate());
    c->OtvodSaveClick();
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Hidden);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ALL_INFECTION FROM IMUN_OTVOD")).toInt(), 1);
    // An exemption for all infections is the flag with a null infection key; the list then shows
    // the text "Все инфекции" in place of a name.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT IDI FROM IMUN_OTVOD")).isNull());
    ASSERT_EQ(c->cdsOtvod.RecordCount(), 1);
    EXPECT_EQ(c->cdsOtvod.FieldByName(QStringLiteral("INFECTION")).AsString(), QStringLiteral("Все инфекции"));

    // An edit left by a page change is dropped.
    c->OtvodEditClick();
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Edit);
    c->chOtvAll->setChecked(false);
    choose(c->cbOtvInfection, 1);
    // Leaving the page closes the panel without a question, and the stored flag below must still
    // be 1 despite the changed boxes.
    c->ShowPage(0);
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Hidden);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ALL_INFECTION FROM IMUN_OTVOD")).toInt(), 1);
    // Saved, the edit is written through the view.
    c->ShowPage(1);
    c->OtvodEditClick();
    c->chOtvAll->setChecked(false);
    choose(c->cbOtvInfection, 1);
    c->OtvodSaveClick();
    // Both columns are checked in one value: flag 0 and infection 1 give "0:1". Concatenation with
    // a null gives null, so a missing infection key would fail here as well.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ALL_INFECTION || ':' || IDI FROM IMUN_OTVOD")).toString(), QStringLiteral("0:1"));
    EXPECT_EQ(c->cdsOtvod.FieldByName(QStringLiteral("INFECTION")).AsString(), QStringLiteral("Корь"));
}

// Two desks on one exemption: the end date one desk stored is not put
// back by the other's save of what it read before; that save is refused
// with the card's text and the panel keeps what was typed.
TEST_F(Card, AnExemptionAnotherDeskChangedIsNotWrittenOver)
{
    // Three causes keep the sources apart: 1 is what the card read, 2 is what is typed in the
    // first case, 3 is what the other desk stores.
    row(QStringLiteral("IMUN_OTVOD_CAUSE")).set("ID_O_C", 1).set("NAME", "Болезнь").insert();
    row(QStringLiteral("IMUN_OTVOD_CAUSE")).set("ID_O_C", 2).set("NAME", "Отказ").insert();
    row(QStringLiteral("IMUN_OTVOD_CAUSE")).set("ID_O_C", 3).set("NAME", "Иное").insert();
    struct Case {
        const char *what;
        std::function<void(TfrmMain &)> type;
    } cases[] = {
        {"cause", [](TfrmMain &c) { choose(c.cbOtvCause, 2); }},
        {"end date", [](TfrmMain &c) { c.deOtvEnd->setValue(QDate(2025, 9, 1)); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        messages.clear();
        // Both cases run on one database and reuse key 7, so the row of the previous case has to
        // go first.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM IMUN_OTVOD"));
        row(QStringLiteral("IMUN_OTVOD")).set("IDOTV", 7).set("IDP", 1).set("ALL_INFECTION", 1)
            .set("DATE_START", QDate(2025, 1, 10)).set("DATE_END", QDate(2025, 3, 1)).set("ID_COUSE", 1).insert();
        auto c = card();
        c->ShowPage(1);
        ASSERT_TRUE(c->cdsOtvod.Locate(QStringLiteral("IDOTV"), 7));
        {
            // The change comes after the card has loaded the row and before the panel is opened.
            // The panel thus works from values that are already out of date, and the save has to
            // notice it.
            platform::db::Connection other(QStringLiteral("OTHER"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(
                other, QStringLiteral("UPDATE IMUN_OTVOD SET DATE_END = DATE '2025-06-01', ID_COUSE = 3 WHERE IDOTV = 7"));
        }
        c->OtvodEditClick();
        ASSERT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Edit);
        k.type(*c);
        // Taken before the save: 2025-03-01 in the first case, 2025-09-01 in the second. The
        // comparison at the end shows that the refusal did not reload the panel with the stored
        // 2025-06-01.
        const QVariant typedEnd = c->deOtvEnd->value();
        c->OtvodSaveClick();
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_TRUE(messages.texts().at(0).contains(QString::fromUtf8(platform::db::kRowChangedText)))
            << messages.texts().at(0).toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_END FROM IMUN_OTVOD WHERE IDOTV = 7")).toDate(), QDate(2025, 6, 1));
        EXPECT_EQ(scalar(QStringLiteral("SELECT ID_COUSE FROM IMUN_OTVOD WHERE IDOTV = 7")).toInt(), 3);
        EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Edit);
        EXPECT_EQ(c->deOtvEnd->value(), typedEnd);
    }
}

// The other desk's change committed while this save is between finding the
// exemption as read and its view's trigger writing the base row: the save
// is refused all the same, not written over the stored change. A trigger
// of the test's own holds the save at that point on a row a third
// connection keeps locked until the other desk has committed.
TEST_F(Card, AnExemptionChangedWhileItsSaveRunsIsNotWrittenOver)
{
    row(QStringLiteral("IMUN_OTVOD_CAUSE")).set("ID_O_C", 1).set("NAME", "Болезнь").insert();
    row(QStringLiteral("IMUN_OTVOD")).set("IDOTV", 7).set("IDP", 1).set("ALL_INFECTION", 1)
        .set("DATE_START", QDate(2025, 1, 10)).set("DATE_END", QDate(2025, 3, 1)).set("ID_COUSE", 1).insert();
    // Setting NAME to itself changes no data but needs the lock on cause 1, so the save waits here
    // while another transaction holds that row. Position 0 puts this trigger ahead of those with
    // higher positions on the same view.
    db().execute(QStringLiteral("CREATE TRIGGER IMUN_PATIENT_OTVOD_AHOLD FOR IMUN_PATIENT_OTVOD "
                                "ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN "
                                "UPDATE IMUN_OTVOD_CAUSE SET NAME = NAME WHERE ID_O_C = 1; END"));
    auto c = card();
    c->ShowPage(1);
    ASSERT_TRUE(c->cdsOtvod.Locate(QStringLiteral("IDOTV"), 7));
    c->OtvodEditClick();
    ASSERT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Edit);
    c->deOtvEnd->setValue(QDate(2025, 9, 1));

    platform::db::Connection hold(QStringLiteral("HOLD"));
    hold.connect(mainDb->params());
    // The transaction is opened explicitly and left open, so that the lock taken by the next
    // statement lasts until the rollback in the thread.
    hold.startTransaction();
    platform::db::testing::byHand(hold, QStringLiteral("UPDATE IMUN_OTVOD_CAUSE SET NAME = NAME WHERE ID_O_C = 1"));
    // The half second gives the main thread time to enter the save and stop at the lock. The order
    // after it matters: the other desk's change is stored first, and only then does the rollback
    // let the save continue. The parameters are copied so that the thread does not touch mainDb.
    std::thread other([&hold, params = mainDb->params()] {
        QThread::msleep(500);
        platform::db::Connection desk(QStringLiteral("OTHER"));
        desk.connect(params);
        platform::db::testing::byHand(desk, QStringLiteral("UPDATE IMUN_OTVOD SET DATE_END = DATE '2025-06-01' WHERE IDOTV = 7"));
        desk.disconnect();
        hold.rollback();
    });
    c->OtvodSaveClick();
    // Joined before anything is checked: the thread uses hold by reference, and destroying a
    // std::thread that is still joinable ends the program. No assertion that can leave the test
    // may stand between its start and this line.
    other.join();

    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_END FROM IMUN_OTVOD WHERE IDOTV = 7")).toDate(), QDate(2025, 6, 1));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.texts().at(0).contains(QString::fromUtf8(platform::db::kRowChangedText)))
        << messages.texts().at(0).toStdString();
    EXPECT_EQ(c->OtvodMode(), TfrmMain::ExemptionMode::Edit);
}

// The register mark is IS_IMMUN in PATIENT. It must follow the patient of the card and not the row
// the main list stands on, and it is set only when a register period covers today.
TEST_F(Card, ConfirmingARegisterPeriodMarksTheCardsOwnPatient)
{
    row(QStringLiteral("PATIENT")).set("IDP", 2).set("LAST_NAME", "Петров").set("BIRTHDAY", QDate(2010, 1, 1)).insert();
    // The main list stands on patient 2; the card is patient 1's.
    dm->cdsPatient->Open();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    auto c = card();
    c->ShowPage(2);
    c->SetFocusedList(c->grdAcc);
    // Which kind of row is added depends on the focused list: here a register period that starts
    // today and is still open.
    c->InfoAddClick();
    ASSERT_EQ(c->cdsAcc.RecordCount(), 1);
    EXPECT_EQ(c->cdsAcc.FieldByName(QStringLiteral("START_ACC")).AsDate(), QDate::currentDate());
    EXPECT_TRUE(c->cdsAcc.FieldByName(QStringLiteral("END_ACC")).IsNull());
    // A new infection had is dated today and has no infection yet.
    c->SetFocusedList(c->grdInfHad);
    c->InfoAddClick();
    ASSERT_EQ(c->cdsInfHad.RecordCount(), 1);
    EXPECT_EQ(c->cdsInfHad.FieldByName(QStringLiteral("DATE_INF")).AsDate(), QDate::currentDate());
    EXPECT_TRUE(c->cdsInfHad.FieldByName(QStringLiteral("ID_INF")).IsNull());
    c->InfoConfirmClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 1")).toInt(), 1);
    // Compared with "not 1" because the column may be null for a patient who was never marked.
    EXPECT_NE(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 2")).toInt(), 1);
    // Marking patient 1 must not move the main list away from patient 2.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(), 2);

    // A period that ended yesterday marks nobody, and clears nothing.
    c->cdsAcc.Edit();
    // Patient 1 is already marked; turning the period into one from ten days ago to yesterday is
    // confirmed further down, and the mark must still be 1 after that.
    c->cdsAcc.FieldByName(QStringLiteral("START_ACC")).SetValue(QDate::currentDate().addDays(-10));
    c->cdsAcc.FieldByName(QStringLiteral("END_ACC")).SetValue(QDate::currentDate().addDays(-1));
    c->cdsAcc.Post();
    auto second = card(2);
    second->ShowPage(2);
    second->SetFocusedList(second->grdAcc);
    second->InfoAddClick();
    second->cdsAcc.Edit();
    second->cdsAcc.FieldByName(QStringLiteral("END_ACC")).SetValue(QDate::currentDate().addDays(-1));
    second->cdsAcc.FieldByName(QStringLiteral("START_ACC")).SetValue(QDate::currentDate().addDays(-5));
    second->cdsAcc.Post();
    second->InfoConfirmClick();
    // Patient 2's only period ended yesterday as well, so confirming it leaves the patient
    // unmarked.
    EXPECT_NE(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 2")).toInt(), 1);
    c->InfoConfirmClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 1")).toInt(), 1);
    // The card on the main list's current patient writes through the list.
    second->cdsAcc.Edit();
    // Without its end the period runs from five days ago onwards and covers today again, so this
    // confirm does mark the patient.
    second->cdsAcc.FieldByName(QStringLiteral("END_ACC")).Clear();
    second->cdsAcc.Post();
    second->InfoConfirmClick();
    // Read from the open list without reopening it: the list must show the new mark itself, and
    // the database must agree.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_IMMUN")).AsInteger(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 2")).toInt(), 1);
}

// Two nurses on two workstations: an entry changed or deleted by the other
// since it was opened is not overwritten, and a second identical entry is
// asked about first.
TEST_F(Card, AnEntryChangedOrDeletedByAnotherNurseIsNotOverwritten)
{
    struct Case
    {
        const char *what;
        const char *otherNurse;
        // The two refusals differ. A changed row gives the general text and keeps the entry open;
        // a deleted row gives the card's own text and closes it, since there is nothing left to
        // save to.
        QString message;
        bool keptAsTyped; // the entry stays open with the note typed
    } cases[] = {
        {"changed", "UPDATE IMUN_TABL SET PREP_SERIA = 'S-2', PRIM = 'другая медсестра'",
         QString::fromUtf8(platform::db::kRowChangedText), true},
        {"deleted", "DELETE FROM IMUN_TABL", ImunCardRoutines::VaccinationGoneText(), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        messages.clear();
        // The statements of the other nurse have no WHERE, so the table must hold only the row of
        // the current case.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM IMUN_TABL"));
        const int idit = vaccination(QDate(2019, 3, 5));
        auto c = card();
        ASSERT_TRUE(c->cdsKart.Locate(QStringLiteral("IDIT"), idit));
        c->SetFocusedList(c->grdKart);
        // The entry is opened before the other nurse acts, so the panel holds the values as they
        // were before the change.
        c->EditClick();
        ASSERT_TRUE(c->EntryOpen());
        {
            platform::db::Connection other(QStringLiteral("OTHER"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromUtf8(k.otherNurse));
        }
        c->edNote->setText(QStringLiteral("моя заметка"));
        c->SaveClick();
        EXPECT_EQ(messages.texts(), QStringList{k.message});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL WHERE PRIM = 'моя заметка'")), 0);
        EXPECT_EQ(c->EntryOpen(), k.keptAsTyped);
        if (k.keptAsTyped) {
            EXPECT_EQ(c->edNote->text(), QStringLiteral("моя заметка"));
            c->CancelClick();
        }
    }
    // Counts what the last case left, so "deleted" has to stay the last entry of the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL")), 0) << "a deleted entry is not brought back";
}

TEST_F(Card, ASecondIdenticalEntryIsAskedAbout)
{
    // Same patient, complex, kind and preparation as the entry typed below, on the same date.
    vaccination(QDate(2024, 5, 6));  // the other nurse's
    auto c = card();
    for (const auto answer : {ui::MessageButton::No, ui::MessageButton::Yes}) {
        c->AddClick();
        fillEntry(*c);
        choose(c->cbVid, 1);
        c->deDate->setValue(QDate(2024, 5, 6));
        // Queued before the click because the question is asked and answered inside SaveClick.
        messages.queueAnswer(answer);
        c->SaveClick();
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_TRUE(messages.records().front().text.startsWith(QStringLiteral("Такая прививка")));
        messages.clear();
        // "No" returns to the open entry and writes nothing; "Yes" saves and closes it. The table
        // therefore ends with two rows: the first one and the one confirmed.
        EXPECT_EQ(c->EntryOpen(), answer == ui::MessageButton::No);
        if (c->EntryOpen())
            c->CancelClick();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_TABL")), 2);
}

// A mark on the register the database refuses is shown and not left
// pending in the main list.
TEST_F(Card, ARefusedRegisterMarkIsShownAndRolledBack)
{
    db().execute(QStringLiteral("CREATE EXCEPTION E_NO_MARK 'отметка запрещена'"));
    // Refuses only an update that sets the mark to 1, so the rest of the card's work on this
    // patient is not disturbed.
    db().execute(QStringLiteral("CREATE TRIGGER NO_MARK FOR PATIENT BEFORE UPDATE AS BEGIN "
                                "IF (NEW.IS_IMMUN = 1) THEN EXCEPTION E_NO_MARK; END"));
    dm->cdsPatient->Open();
    // The list stands on the card's own patient, so the mark is written through cdsPatient. That
    // is the path on which a refused change could stay pending and be sent again with a later
    // save.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    auto c = card();
    c->ShowPage(2);
    c->SetFocusedList(c->grdAcc);
    c->InfoAddClick();
    checkMessages = false;
    c->InfoConfirmClick();
    EXPECT_TRUE(messages.texts().join(u'|').contains(QStringLiteral("отметка запрещена")))
        << messages.texts().join(u'|').toStdString();
    // Nothing pending, the field back at its old value, and the database unmarked: the three
    // places where the refused mark could have remained.
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    EXPECT_NE(dm->cdsPatient->FieldByName(QStringLiteral("IS_IMMUN")).AsInteger(), 1);
    EXPECT_NE(scalar(QStringLiteral("SELECT IS_IMMUN FROM PATIENT WHERE IDP = 1")).toInt(), 1);
}

// ---- the template editor -------------------------------------------------------------

TEST_F(Card, TheTemplateEditorKeepsOnlyWhatIsConfirmedAndTellsARefusal)
{
    {
        TfrmInputShem editor(nullptr, 5);
        editor.SetFocusedGrid(editor.grdTemplates);
        editor.AddClick();
        ASSERT_EQ(editor.cdsTemplates.RecordCount(), 1);
        EXPECT_EQ(editor.cdsTemplates.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Новая схема"));
        // A new template starts out of use, so the card does not offer it until it is switched on.
        EXPECT_EQ(editor.cdsTemplates.FieldByName(QStringLiteral("IS_USE")).AsInteger(), 0);
        editor.CloseClick();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_INPUT_SHEM")), 0);
    // The editor works inside a transaction; closing without a confirm must undo the new template
    // and also end that transaction.
    EXPECT_FALSE(db().inTransaction());
    {
        TfrmInputShem editor(nullptr, 5);
        editor.SetFocusedGrid(editor.grdTemplates);
        editor.AddClick();
        editor.SetFocusedGrid(editor.grdLines);
        // With the lines grid focused the same button adds a line, which belongs to the template
        // just created.
        editor.AddClick();
        ASSERT_EQ(editor.cdsLines.RecordCount(), 1);
        editor.cbComplex->setCurrentIndex(editor.cbComplex->findData(10));
        editor.cbPrep->setCurrentIndex(editor.cbPrep->findData(1));
        // Dose, unit and series are looked up for the chosen complex and preparation, so both
        // boxes must be set before this.
        editor.FillClick();
        EXPECT_EQ(editor.edSeria->text(), QStringLiteral("S-1"));
        editor.ConfirmClick();
        EXPECT_TRUE(messages.texts().isEmpty());
        // Confirming stores the work so far, yet the editor is again inside a transaction, so
        // later edits can be undone back to this point.
        EXPECT_TRUE(db().inTransaction());
        // A line the database refuses (no such kind): its message, and
        // everything since the last confirm undone.
        editor.AddClick();
        editor.cdsLines.Edit();
        // Only kinds 1 and 2 exist. The bad value is posted to the dataset without trouble; the
        // refusal comes at the confirm.
        editor.cdsLines.FieldByName(QStringLiteral("IDV")).SetValue(999);
        editor.cdsLines.Post();
        editor.ConfirmClick();
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
        EXPECT_FALSE(messages.records()[0].text.isEmpty());
        // The second line is gone from the grid and the confirmed one is back, so the editor shows
        // what is stored.
        EXPECT_EQ(editor.cdsLines.RecordCount(), 1);
        editor.CloseClick();
    }
    // The dose is cast so that it arrives as a double whatever the column's own numeric type. The
    // single row must be the line confirmed before the refusal.
    const auto kept = db().query(QStringLiteral("SELECT IDI, ID_PREP, CAST(DOZA_PREP AS DOUBLE PRECISION), ID_IZM, PREP_SERIA FROM IMUN_INPUT_SHEM_ITM")).rows;
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value(0).toInt(), 10);
    EXPECT_EQ(kept[0].value(1).toInt(), 1);
    EXPECT_DOUBLE_EQ(kept[0].value(2).toDouble(), 0.5);
    EXPECT_EQ(kept[0].value(3).toInt(), 1);
    EXPECT_EQ(kept[0].value(4).toString(), QStringLiteral("S-1"));
}

// ---- the main window's command ------------------------------------------------------

TEST_F(Card, TheMainWindowsCommandShowsTheCurrentPatientsCardModally)
{
    Registry &r = registry();
    // The registry is shared by the whole program, so it is emptied before and after to keep
    // commands from passing between tests.
    r.Clear();
    RegisterImmunisation(r);
    ASSERT_TRUE(r.IsRegistered(QStringLiteral("acShema")));
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    currentPatient().Follow(dm->cdsPatient, QString());
    // Set to a value other than 0 so that the check at the end shows the command resetting it.
    currentPatient().HomeCallCloseMode = 1;
    CurrentUser.ID = 5;
    bool closed = false;
    // Installed before the command runs, because Run does not return until the modal card is
    // closed; reject() here is what lets it return.
    whenModal<TfrmMain>([&closed](TfrmMain *modal) {
        EXPECT_EQ(modal->User(), 5);
        EXPECT_TRUE(modal->windowTitle().startsWith(QStringLiteral("Карта прививок: Иванов")));
        EXPECT_TRUE(modal->cdsComplexes.Active());
        // Stays false if the card never appeared or showed another patient, so the check after Run
        // covers both.
        closed = modal->Patient() == 1;
        modal->reject();
    });
    EXPECT_TRUE(r.Run(QStringLiteral("acKarta"), nullptr));
    EXPECT_TRUE(closed);
    EXPECT_EQ(currentPatient().HomeCallCloseMode, 0);
    // The current patient is shared state that follows the list of this test, so it is let go
    // before the next test.
    currentPatient().Reset();
    r.Clear();
}

} // namespace
