// The stay card shown headless over a connected data module: what it opens
// on, its commands by rights and state, delete, cancel and save from the
// window, and the link the main window opens it through.
#include "hospital/TStacionarFM.h"
#include "hospital/RegisterHospital.h"
#include "hospital/tests/StayFixture.h"

#include "core/CurrentPatient.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTimer>

using namespace hospital;
using namespace hospital::testing;
using platform::ui::MessageButton;

namespace {

// Drives the stay card by triggering its actions, typing into its boxes and queueing answers for
// its message boxes, then compares the widgets, the datasets and the database. Rows are seeded
// first, the patient is opened next and the card is built last, so the card finds its data in
// place. The card, the stays dataset and the routines' detail datasets work on one current stay,
// so a move or a write on one side is expected on the others. Enabled states are recomputed by
// updateActions, which the tests call by hand after a change.
class StacionarWindowTest : public StayTest
{
protected:
    // Returns the card shown but not run as a modal window, so the test keeps control between
    // steps. The caller owns it, and as a local of the test body it is destroyed before the
    // fixture is torn down.
    std::unique_ptr<TStacionarFM> showCard()
    {
        auto card = std::make_unique<TStacionarFM>();
        card->show();
        card->updateActions();
        return card;
    }
};

TEST_F(StacionarWindowTest, WithoutStaysThePagesAndStayCommandsAreOff)
{
    addPatient(1);
    openPatient(1);
    auto card = showCard();
    EXPECT_EQ(card->EditState, StayBrowsing);
    // With no stay there is nothing for the pages to show, so they close as a whole; adding a stay
    // and leaving the window are the ways on.
    EXPECT_FALSE(card->pgcStac->isEnabled());
    EXPECT_TRUE(card->acAdd->isEnabled());
    EXPECT_FALSE(card->acEdit->isEnabled());
    EXPECT_FALSE(card->acDel->isEnabled());
    EXPECT_FALSE(card->acSave->isEnabled());
    EXPECT_TRUE(card->acExit->isEnabled());
    EXPECT_TRUE(card->edDateBegin->text().isEmpty());
}

TEST_F(StacionarWindowTest, OpensOnTheNewestStayAndFollowsTheRight)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    // Stay 2 is admitted in June against February for stay 1, so it is the newest and must be the
    // one opened. The history number is set on this row only, which proves that the other boxes
    // are filled from the same stay.
    addStay(2, 1, d(1, 6, 2024), d(9, 6, 2024), [](RowBuilder &r) {
        r.set(QStringLiteral("HISTORY_NUM"), QStringLiteral("88"));
    });
    openPatient(1);
    auto card = showCard();
    EXPECT_EQ(card->edDateBegin->text(), QStringLiteral("01.06.2024"));
    EXPECT_EQ(card->edHospNumber->text(), QStringLiteral("88"));
    EXPECT_EQ(card->pgcStac->currentWidget(), card->tsRegData);
    EXPECT_TRUE(card->pgcStac->isEnabled());
    // Browsing: the pages' fields are closed.
    EXPECT_FALSE(card->pnlRegRows->isEnabled());
    EXPECT_TRUE(card->acEdit->isEnabled());
    EXPECT_TRUE(card->acDel->isEnabled());

    // The right is withdrawn while the card is already open: updateActions must read it afresh,
    // not remember what it was when the card was built. Leaving the card needs no right.
    CurrentUser.STAC_EDIT = false;
    card->updateActions();
    EXPECT_FALSE(card->acAdd->isEnabled());
    EXPECT_FALSE(card->acEdit->isEnabled());
    EXPECT_FALSE(card->acDel->isEnabled());
    EXPECT_TRUE(card->acExit->isEnabled());
}

// The row of commands is crowded: the admission date still shows whole.
TEST_F(StacionarWindowTest, TheAdmissionDateShowsWholeInItsCrowdedRow)
{
    addPatient(1);
    addStay(1, 1, d(26, 2, 2026), d(5, 3, 2026));
    openPatient(1);
    auto card = showCard();
    // Lets pending layout work finish; widths measured before it could be those of an unfinished
    // layout.
    QApplication::processEvents();
    QLineEdit *date = card->edDateBegin;
    ASSERT_EQ(date->text(), QStringLiteral("26.02.2026"));
    // The frame width depends on the widget style, so it is asked for and not fixed. With a frame
    // of 2 px the box must be at least 2 * 2 + 4 = 8 px wider than the text itself.
    const int frame = date->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, date);
    EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(date->text()) + 2 * frame + 4)
        << date->width() << " in a window " << card->width() << " wide";
}

// A double click on the admission date drops the stays' dates down with the
// focus in them; Enter there or leaving them folds them away.
TEST_F(StacionarWindowTest, TheStaysDatesDropDownFromTheDateBox)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    addStay(2, 1, d(1, 6, 2024), d(9, 6, 2024));
    openPatient(1);
    auto card = showCard();
    // A widget takes the keyboard focus only in the active window, and both the drop-down and its
    // folding are judged by focus.
    QApplication::setActiveWindow(card.get());
    // True only if the list is both visible and focused. It is called twice because each way of
    // folding needs a list that is open again.
    const auto dropDown = [&card] {
        QTest::mouseDClick(card->edDateBegin, Qt::LeftButton);
        return card->pnlDates->isVisible() && card->dbgDates->hasFocus();
    };
    ASSERT_TRUE(dropDown());
    QTest::keyClick(card->dbgDates, Qt::Key_Return);
    EXPECT_FALSE(card->pnlDates->isVisible());
    ASSERT_TRUE(dropDown());
    // The focus goes back to the very box that opened the list; this must fold the list and not
    // drop it down again.
    card->edDateBegin->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(card->pnlDates->isVisible());
}

TEST_F(StacionarWindowTest, AnotherStayShowsItsOwnOperationsAndCovidRows)
{
    addPatient(1);
    // The stays are admitted on 1 and 2 February, so stay 2 is the newest. Their operations get
    // the ids 10 and 20, and OSN is 1 for stay 1 only, so a detail row left over from the other
    // stay shows at once.
    for (int idh : {1, 2}) {
        addStay(idh, 1, d(idh, 2, 2024));
        RowBuilder(rows(), QStringLiteral("STAC_OPERATIONS"))
            .set(QStringLiteral("ID_STAC_OPER"), idh * 10)
            .set(QStringLiteral("STACIONAR_ID"), idh)
            .set(QStringLiteral("OSN"), idh == 1 ? 1 : 0)
            .set(QStringLiteral("TYPE_SPEC_HARDWARE"), 2)
            .insert();
        RowBuilder(rows(), QStringLiteral("STAC_COVID"))
            .set(QStringLiteral("IDH"), idh)
            .set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("CODE_SH"), QStringLiteral("sh%1").arg(idh))
            .insert();
    }
    openPatient(1);
    auto card = showCard();
    ClientDataSet &ops = routines().Operations();
    ClientDataSet &cov = routines().Covid();
    // The checks below hold only if the card opened on stay 2, hence an assertion that stops the
    // test.
    ASSERT_EQ(get("IDH").toInt(), 2);
    EXPECT_EQ(ops.RecordCount(), 1);
    EXPECT_EQ(ops.FieldByName(QStringLiteral("ID_STAC_OPER")).AsInteger(), 20);
    // The F_ fields are display texts worked out from codes: OSN 0 gives an empty text and OSN 1
    // gives \"V\", while TYPE_SPEC_HARDWARE 2 gives the word expected below.
    EXPECT_EQ(ops.FieldByName(QStringLiteral("F_OSN_TEXT")).AsString(), QString());
    EXPECT_EQ(ops.FieldByName(QStringLiteral("F_HARDWARE_TEXT")).AsString(), QStringLiteral("Лазерная"));

    // The stays run from newest to oldest, so Next goes from stay 2 to stay 1. The move is made on
    // the dataset and not in the window, and the details and the date box must still follow.
    stays().Next();
    ASSERT_EQ(get("IDH").toInt(), 1);
    EXPECT_EQ(ops.RecordCount(), 1);
    EXPECT_EQ(ops.FieldByName(QStringLiteral("ID_STAC_OPER")).AsInteger(), 10);
    EXPECT_EQ(ops.FieldByName(QStringLiteral("F_OSN_TEXT")).AsString(), QStringLiteral("V"));
    ASSERT_EQ(cov.RecordCount(), 1);
    EXPECT_EQ(cov.FieldByName(QStringLiteral("CODE_SH")).AsString(), QStringLiteral("sh1"));
    EXPECT_EQ(card->edDateBegin->text(), QStringLiteral("01.02.2024"));
}

TEST_F(StacionarWindowTest, AddEditAndCancelMoveTheState)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    openPatient(1);
    auto card = showCard();
    card->acAdd->trigger();
    card->updateActions();
    EXPECT_EQ(card->EditState, StayAdding);
    EXPECT_TRUE(card->acSave->isEnabled());
    EXPECT_TRUE(card->acCancel->isEnabled());
    EXPECT_FALSE(card->acAdd->isEnabled());
    // While a stay is being added the way out is closed: it has to be saved or cancelled first.
    EXPECT_FALSE(card->acExit->isEnabled());
    EXPECT_TRUE(card->pnlRegRows->isEnabled());
    // An empty date shows that the card stands on the new row and no longer on stay 1.
    EXPECT_TRUE(card->edDateBegin->text().isEmpty());
    // Times are typed as hours and minutes.
    platform::ui::testkit::typeText(card->dteTimeBegin, QStringLiteral("9:30"));
    // The hour typed with one digit is stored as 09:30. The next check goes the other way: 7:05
    // written to the field is shown with its leading zero.
    EXPECT_EQ(get("TIME_ENTER").toTime(), QTime(9, 30));
    set("TIME_ENTER", QTime(7, 5));
    EXPECT_EQ(card->dteTimeBegin->text(), QStringLiteral("07:05"));

    card->acCancel->trigger();
    card->updateActions();
    EXPECT_EQ(card->EditState, StayBrowsing);
    EXPECT_EQ(card->edDateBegin->text(), QStringLiteral("01.02.2024"));
    // The row begun by acAdd is dropped whole, so the count is back at the one stored stay, which
    // is current again.
    EXPECT_EQ(stays().RecordCount(), 1);

    card->acEdit->trigger();
    card->updateActions();
    EXPECT_EQ(card->EditState, StayEditing);
    EXPECT_TRUE(card->acSave->isEnabled());
}

TEST_F(StacionarWindowTest, TraumaKindOnlyWithATraumaMainDiagnosis)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024));
    openPatient(1);
    auto card = showCard();
    card->acEdit->trigger();
    set("MKB_MAIN", QStringLiteral("S72.0"));
    set("TRAUMA_KOD", 3);
    // S72.0 counts as a trauma code: the trauma kind opens and the caption of the accompanying
    // diagnosis changes with it.
    card->updateActions();
    EXPECT_TRUE(card->edTrauma->isEnabled());
    EXPECT_EQ(card->laAcc5->text(), QStringLiteral("Внеш.причина"));
    set("MKB_MAIN", QStringLiteral("I10"));
    card->updateActions();
    EXPECT_FALSE(card->edTrauma->isEnabled());
    // Replacing the diagnosis with I10 does more than close the box: the kind 3 entered earlier is
    // emptied too, so a stay without a trauma does not keep one.
    EXPECT_TRUE(get("TRAUMA_KOD").isNull());
    EXPECT_EQ(card->laAcc5->text(), QStringLiteral("Сопутствующий"));
}

TEST_F(StacionarWindowTest, DeleteAsksAndRemovesTheStay)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
    openPatient(1);
    auto card = showCard();
    const QString question = QStringLiteral("Вы действительно хотите удалить регистрацию пребывания в стационаре?");
    // The answer has to be queued before the trigger, because the question is asked and answered
    // inside that call.
    messages.queueAnswer(MessageButton::No);
    card->acDel->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 1);
    messages.queueAnswer(MessageButton::Yes);
    card->acDel->trigger();
    // Messages pile up over the test, so both questions are in the list, the refused one and the
    // confirmed one.
    EXPECT_EQ(messages.texts(), (QStringList{question, question}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 0);
    card->updateActions();
    EXPECT_FALSE(card->pgcStac->isEnabled());
    EXPECT_FALSE(card->acEdit->isEnabled());
}

TEST_F(StacionarWindowTest, DeletingAnOperationLeavesTheOthersComplications)
{
    addPatient(1);
    addStay(1, 1, d(1, 2, 2024));
    // Operations 11 and 12 are dated 3 and 4 February (op - 8) and have one complication each, 110
    // and 120. Both complications name stay 1, so only STAC_OPER_ID tells them apart.
    for (int op : {11, 12}) {
        RowBuilder(rows(), QStringLiteral("STAC_OPERATIONS"))
            .set(QStringLiteral("ID_STAC_OPER"), op)
            .set(QStringLiteral("STACIONAR_ID"), 1)
            .set(QStringLiteral("OPER_DATE"), d(op - 8, 2, 2024))
            .insert();
        RowBuilder(rows(), QStringLiteral("STAC_OPER_DIFFS"))
            .set(QStringLiteral("ID_STAC_OPER_DIFFS"), op * 10)
            .set(QStringLiteral("STACIONAR_ID"), 1)
            .set(QStringLiteral("STAC_OPER_ID"), op)
            .insert();
    }
    openPatient(1);
    auto card = showCard();
    card->acEdit->trigger();
    ClientDataSet &ops = routines().Operations();
    // Deletion works on the current operation, so operation 11 is made current first. The
    // complications dataset follows it and shows one row of the two.
    ASSERT_TRUE(ops.Locate(QStringLiteral("ID_STAC_OPER"), 11));
    ASSERT_EQ(routines().Complications().RecordCount(), 1);
    card->updateActions();
    messages.queueAnswer(MessageButton::Yes);
    card->acDelOperation->trigger();
    // The complications leave the database at once, before the stay is saved. A delete by stay
    // alone would take the row of operation 12 as well.
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPER_DIFFS where STAC_OPER_ID = 11")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPER_DIFFS where STAC_OPER_ID = 12")), 1);
    // The operation itself goes with the stay's save; a cancel brings it back.
    EXPECT_EQ(ops.RecordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_OPERATIONS")), 2);
    card->acCancel->trigger();
    EXPECT_EQ(ops.RecordCount(), 2);
}

TEST_F(StacionarWindowTest, RefusedSaveKeepsTheCardAndFocusesTheField)
{
    addPatient(1);
    openPatient(1);
    auto card = showCard();
    card->acAdd->trigger();
    // Gives the new stay the values a save asks for, which leaves the temperature set next as the
    // one reason for refusal.
    fillStay(d(1, 3, 2024));
    set("TEMP", 34.9);
    card->acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нереальная температура!")});
    EXPECT_TRUE(card->isVisible());
    // A refusal must lose nothing: the window stays open, the row is still being added and no stay
    // has reached the database.
    EXPECT_EQ(card->EditState, StayAdding);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 0);

    // Without this the earlier refusal would still be in the list and the check for no messages
    // after the second save would fail.
    messages.clear();
    set("TEMP", 36.6);
    card->acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from STACIONAR")), 1);
}

TEST_F(StacionarWindowTest, TheCommandShowsTheCurrentPatientsCardAndReloadsHisStays)
{
    addPatient(1);
    RowBuilder(rows(), QStringLiteral("OTDEL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5).insert();
    openPatient(1);
    // The main window's move to the patient, as the program makes it.
    dm->cdsPatientAfterScroll(*dm->cdsPatient);
    currentPatient().Follow(dm->cdsPatient, QString());
    // Counting starts after Follow, so only changes made from here on, by the command under test,
    // are counted.
    int changes = 0;
    QObject::connect(&currentPatient(), &CurrentPatient::Changed, [&changes] { ++changes; });
    QString caption;
    // OpenHospitalStays returns only when its card is closed, so the closing must be scheduled
    // beforehand. The test holds no pointer to that card and finds it among the visible top-level
    // windows.
    QTimer::singleShot(0, [&caption, this] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *card = qobject_cast<TStacionarFM *>(w); card && card->isVisible()) {
                caption = card->windowTitle();
                // A stay stored meanwhile (by another workstation).
                addStay(500, 1, QDate(2024, 3, 1));
                card->acExit->trigger();
            }
    });
    EXPECT_TRUE(OpenHospitalStays(nullptr));
    EXPECT_EQ(caption, QStringLiteral("Стационар: Петров Иван "));
    // The stays read afresh, and the main window told of its mark.
    EXPECT_TRUE(stays().Active());
    // The patient was opened with no stays, so the single row can only have come from a fresh read
    // after the card closed.
    EXPECT_EQ(stays().RecordCount(), 1);
    // The mark is optional: false says that the patient is known to have stays, which differs from
    // a mark not yet set.
    EXPECT_EQ(dm->LastPatientScroll.HospitalStaysEmpty, std::optional<bool>(false));
    EXPECT_EQ(changes, 1);
    // The lambda holds a reference to the local counter while currentPatient outlives this test,
    // so the link must be cut here. The call drops every connection made from that object's
    // signals, not just this one.
    QObject::disconnect(&currentPatient(), nullptr, nullptr, nullptr);
    currentPatient().Reset();
}

} // namespace
