// The booking window and the patient's booking summary, headless, on the
// fixture database: what ShowScheduleRegistrator answers, reserved slots of
// the user's own element, the day limits, the layout switch and the way
// back from the summary to a booking.
#include "ScheduleWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "schedule/TScheduleRegistratorForm.h"
#include "schedule/TScheduleRegistratorSummaryForm.h"

#include "core/Registry.h"
#include "platform/db/Connection.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QPushButton>
#include <QSplitter>

namespace {

using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

// Adds two helpers to the window fixture: window() builds a booking window for patient 7, and
// goTo() puts it on one slot. Tests that check the whole modal run call ShowScheduleRegistrator
// instead and reach the form through whenModal.
class Registrator : public ScheduleWindowFixture
{
protected:
    std::unique_ptr<TScheduleRegistratorForm> window(int own = 0)
    {
        // The form has no parent, so the returned pointer is its only owner. It reads through the
        // fixture's data, which has to outlive it.
        auto f = std::make_unique<TScheduleRegistratorForm>(nullptr, *data);
        f->PatientId = 7;
        f->OwnElementId = own;
        return f;
    }

    // The window on the element's slot of `day`.
    static void goTo(TScheduleRegistratorForm &f, const QDate &date, int elem, const char *start)
    {
        // The order matters: the day is chosen first, then the element, then the slot's start
        // among that element's slots.
        f.ShowDay(date);
        // A failed ASSERT leaves only goTo, not the test that called it, which then goes on with
        // the window standing elsewhere.
        ASSERT_TRUE(f.LocateElement(elem));
        ASSERT_TRUE(f.LocateStart(at(start)));
    }
};

// The answer compares the patient's bookings before and after the window. In the first pass they
// go from 0 to 1, so true; in the second a slot is booked and cancelled, leaving 1 as before, so
// false, even though the 09:00 booking still stands.
TEST_F(Registrator, AnswersTrueOnlyWhenThePatientHasMoreBookingsByThisUser)
{
    // Half-hour steps give exactly two slots, 09:00 and 09:30, one for each pass, so the second
    // pass does not meet the first one's booking.
    addSlots(first, day, "09:00", "10:00", QTime(0, 30));
    struct Case
    {
        const char *name;
        bool cancelAfter;
        bool expected;
    };
    for (const Case &c : {Case{"booked", false, true}, Case{"booked and cancelled", true, false}}) {
        SCOPED_TRACE(c.name);
        const char *start = c.cancelAfter ? "09:30" : "09:00";
        // Set up before the call below, because ShowScheduleRegistrator does not return until its
        // window closes. The final reject() is what ends it.
        whenModal<TScheduleRegistratorForm>([&](TScheduleRegistratorForm *f) {
            goTo(*f, day, first, start);
            EXPECT_TRUE(runScheduleCommand(f->acBook));
            if (c.cancelAfter) {
                // The answer must be queued first: the cancel asks its question inside the
                // command.
                messages.queueAnswer(MessageButton::Yes);
                EXPECT_TRUE(runScheduleCommand(f->acCancel));
            }
            f->reject();
        });
        EXPECT_EQ(ShowScheduleRegistrator(nullptr, 7, 0, *data), c.expected);
        EXPECT_TRUE(ScheduleBookingMade);
    }
    // slotState gives the patient and the preliminary mark: "7:0" is a firm booking of patient 7,
    // "-:0" a slot without a patient.
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("7:0"));
    EXPECT_EQ(slotState(first, day, "09:30"), QStringLiteral("-:0"));
}

// The same slot of the first element is looked at twice, by a user whose own element is the second
// and by one whose own is the first. Only the latter sees it free, underlined to tell it from an
// ordinary free slot, and can book it.
TEST_F(Registrator, AReservedFreeSlotIsBookableOnlyOnTheUsersOwnElement)
{
    addSlots(first, day, "09:00", "09:30");
    setSlot(first, day, "09:00", QStringLiteral("RESERVED"), QStringLiteral("1"));

    auto other = window(second);
    goTo(*other, day, first, "09:00");
    EXPECT_EQ(other->DetailCellLook(0, 0).background, ScheduleColor(ScheduleColorKey::Busy));
    EXPECT_FALSE(other->acBook->isEnabled());

    auto own = window(first);
    goTo(*own, day, first, "09:00");
    EXPECT_EQ(own->DetailCellLook(0, 0).background, ScheduleColor(ScheduleColorKey::Free));
    EXPECT_TRUE(own->DetailCellLook(0, 0).underline);
    EXPECT_TRUE(runScheduleCommand(own->acBook));
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("7:0"));
}

// Another desk takes the slot the window stands on before its refresh: the
// booking is refused and the lists show who has it; a cancel asked about
// one patient leaves the slot alone once another holds it.
TEST_F(Registrator, ASlotChangedByAnotherDeskIsRefusedAndShownAfresh)
{
    for (int idp : {8, 9})
        core::testing::PatientRow(rows(), idp).name(QStringLiteral("Другой%1").arg(idp)).insert();
    addSlots(first, day, "09:00", "09:30");
    // A second connection to the same database plays the other desk. The window learns nothing of
    // its writes until it reads the slot again.
    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(mainDb->params());
    ScheduleData otherDesk(other);
    auto f = window();
    goTo(*f, day, first, "09:00");
    // The window must have read the slot as free before the other desk books it; otherwise the
    // command would be disabled and the refusal below never reached.
    ASSERT_TRUE(f->acBook->isEnabled());

    otherDesk.Book(first, day, at("09:00"), 8, 0);
    // True here means that the command ran, not that it booked: the refusal shows only in the text
    // and in the slot's state.
    EXPECT_TRUE(runScheduleCommand(f->acBook));
    EXPECT_EQ(takeTexts(), QStringList{ScheduleData::SlotTakenText()});
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("8:0"));
    // The refusal has reloaded the lists, so the row is located again before its fields are read.
    ASSERT_TRUE(f->LocateStart(at("09:00")));
    EXPECT_FALSE(f->acBook->isEnabled()) << "the list shows the slot taken";
    EXPECT_EQ(f->Detail->FieldByName(QStringLiteral("ID_PATIENT")).AsInteger(), 8);

    // The slot passes from patient 8 to patient 9 while the window still shows 8, so the Yes
    // queued below answers a question about a patient who no longer holds it.
    otherDesk.Cancel(first, day, at("09:00"), 8, 0);
    otherDesk.Book(first, day, at("09:00"), 9, 0);
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(runScheduleCommand(f->acCancel));
    // Only the last text is compared, as the question comes before the refusal.
    EXPECT_EQ(takeTexts().last(), ScheduleData::SlotChangedText());
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("9:0"));
    ASSERT_TRUE(f->LocateStart(at("09:00")));
    EXPECT_EQ(f->Detail->FieldByName(QStringLiteral("ID_PATIENT")).AsInteger(), 9);
}

TEST_F(Registrator, ALoopOfOneWeekOpenedOnASundayOffersThatSundayAlone)
{
    setLoop(1, 1);
    const QDate sunday = monday.addDays(6);
    // The clock stands on the last day of the one-week loop, so a single day is left. The request
    // for a day 30 days after Monday is brought back to that Sunday.
    setClock(sunday, QTime(12, 0));
    auto f = window();
    f->ShowDay(monday.addDays(30));
    EXPECT_EQ(f->EarliestDate(), sunday);
    EXPECT_EQ(f->LatestDate(), sunday);
    EXPECT_EQ(f->ShownDate(), sunday);
    // With the earliest and latest day equal there is nowhere to move, so each of these commands
    // is off.
    for (QAction *a : {f->acToday, f->acPrior, f->acNext, f->acLast})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(Registrator, WithoutAnyElementNothingOpens)
{
    // No whenModal is set up here: the call has to return by itself, with one message and no
    // window to close.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_MASTER"));
    EXPECT_FALSE(ShowScheduleRegistrator(nullptr, 7, 0, *data));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Расписание не составлено!"));
}

TEST_F(Registrator, SwitchingToTopDownAndBackRestoresTheChosenWidth)
{
    auto f = window();
    f->resize(900, 600);
    f->show();
    QApplication::processEvents();
    // The two sizes must add up to the splitter's width less its handle, since QSplitter otherwise
    // shares out the difference and the grid misses 300. With a width of 900 and a handle of 5,
    // rest is 595.
    const int rest = f->Splitter->width() - 300 - f->Splitter->handleWidth();
    f->Splitter->setSizes({300, rest});
    QApplication::processEvents();
    // Without a true 300 to start from, the comparison after switching back would prove nothing.
    ASSERT_EQ(f->MasterDBGrid->width(), 300);

    EXPECT_TRUE(runScheduleCommand(f->acTopDown));
    EXPECT_EQ(f->Splitter->orientation(), Qt::Vertical);
    EXPECT_FALSE(f->acTopDown->isEnabled());
    EXPECT_TRUE(runScheduleCommand(f->acSideBySide));
    QApplication::processEvents();
    EXPECT_EQ(f->Splitter->orientation(), Qt::Horizontal);
    // One above the other, the panes have no such width, so the 300 must have been remembered
    // across the switch.
    EXPECT_EQ(f->MasterDBGrid->width(), 300);

    // Closed one above the other, it opens so again.
    runScheduleCommand(f->acTopDown);
    // The first window stays alive until the test ends, so the layout must be stored by the time
    // it is hidden, not in its destructor.
    f->hide();
    auto again = window();
    again->resize(900, 600);
    again->show();
    QApplication::processEvents();
    EXPECT_EQ(again->Splitter->orientation(), Qt::Vertical);
}

TEST_F(Registrator, TheSummarysShowMovesTheWindowToTheBooking)
{
    addSlots(first, day, "09:00", "09:30");
    addSlots(second, day, "10:00", "10:30", QTime(0, 15));
    // The booking is on the second element and on its second slot, so merely opening the right day
    // or the element's first row would not pass.
    data->Book(second, day, at("10:15"), 7, 0);
    auto f = window();
    f->ShowDay(monday.addDays(7));
    f->LocateElement(first);

    whenModal<TScheduleRegistratorSummaryForm>([](TScheduleRegistratorSummaryForm *s) {
        EXPECT_TRUE(s->btnShow->isEnabled());
        // Nothing else closes the summary, so this click must also end its modal run for the
        // command below to return.
        s->btnShow->click();
    });
    EXPECT_TRUE(runScheduleCommand(f->acSummary));
    EXPECT_EQ(f->ShownDate(), day);
    EXPECT_EQ(scheduleText(*f->Master, QStringLiteral("ID_ELEMENT")).toInt(), second);
    EXPECT_EQ(f->Detail->FieldByName(QStringLiteral("START_TIME")).AsTime(), QTime(10, 15));

    // "Показать карточку пациента" hands the booked patient to the main window.
    currentPatient().SchedulePrintPatientId = -1;
    EXPECT_TRUE(runScheduleCommand(f->acShowPatient));
    EXPECT_EQ(currentPatient().SchedulePrintPatientId, 7);
    // The current patient is shared by the whole program, so it is put back for the tests that
    // follow.
    currentPatient().Reset();
}

} // namespace

// The window shows patient 8's preliminary booking; meanwhile another desk
// cancels it and books patient 9 preliminarily on the same slot. "Подтвердить"
// confirms only the booking the window showed: refused, patient 9's booking
// stays preliminary, and the lists show it.
TEST_F(Registrator, ConfirmingABookingAnotherDeskReplacedIsRefused)
{
    for (int idp : {8, 9})
        core::testing::PatientRow(rows(), idp).name(QStringLiteral("Другой%1").arg(idp)).insert();
    addSlots(first, day, "09:00", "09:30");
    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(mainDb->params());
    ScheduleData otherDesk(other);
    otherDesk.BookPreliminarily(first, day, at("09:00"), 8, 0);
    auto f = window();
    goTo(*f, day, first, "09:00");
    ASSERT_TRUE(f->acConfirm->isEnabled());

    // The window has already read patient 8's booking. The new one is preliminary on the same slot
    // too, so only the patient tells them apart.
    otherDesk.Cancel(first, day, at("09:00"), 8, 0);
    otherDesk.BookPreliminarily(first, day, at("09:00"), 9, 0);
    EXPECT_TRUE(runScheduleCommand(f->acConfirm));
    EXPECT_EQ(takeTexts(), QStringList{ScheduleData::SlotChangedText()});
    // The 1 after the colon says that patient 9's booking is still preliminary.
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("9:1"));
    ASSERT_TRUE(f->LocateStart(at("09:00")));
    EXPECT_EQ(f->Detail->FieldByName(QStringLiteral("ID_PATIENT")).AsInteger(), 9);

    // The booking now shown is confirmed.
    EXPECT_TRUE(runScheduleCommand(f->acConfirm));
    // takeTexts emptied the list at the refusal, so an empty list here means that this
    // confirmation showed nothing.
    EXPECT_TRUE(takeTexts().isEmpty());
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("9:0"));
    other.disconnect();
}
