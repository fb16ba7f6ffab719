// The doctor's queue, headless, on the fixture database: the minute
// reminder at a clock the test sets, moving a booking through the booking
// window, and the windows offered through the registry's links.
#include "ScheduleWindowFixture.h"

#include "schedule/ScheduleOpeners.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleDoctorForm.h"
#include "schedule/TScheduleEditorForm.h"
#include "schedule/TScheduleRegistratorForm.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QDateEdit>
#include <QLabel>

namespace {

using platform::ui::testkit::whenModal;

// Drives the doctor's queue on a day with four 15-minute slots from 10:00, of which 10:30 is
// booked for patient 7. Tests set the clock, call Tick or UpdateCommands by hand instead of
// waiting for a timer, and then look at the current slot, the commands and the recorded messages.
class DoctorQueue : public ScheduleWindowFixture
{
protected:
    void SetUp() override
    {
        ScheduleWindowFixture::SetUp();
        addSlots(first, day, "10:00", "11:00", QTime(0, 15));
        data->Book(first, day, at("10:30"), 7, 0);
    }

    std::unique_ptr<TScheduleDoctorForm> window()
    {
        auto f = std::make_unique<TScheduleDoctorForm>(nullptr, *data);
        // The element is set before Prepare, so that the window is prepared for this doctor's
        // queue.
        f->ElementId = first;
        f->Prepare();
        return f;
    }

    // Reads the current record, so it tells where the cursor stands, not which slot comes first.
    QTime shownStart(TScheduleDoctorForm &f)
    {
        return f.Slots->FieldByName(QStringLiteral("START_TIME")).AsTime();
    }
};

TEST_F(DoctorQueue, AtTheMinuteOfABookingTheDayTurnsToTodayTheCursorMovesAndTheDoctorIsWarnedOnce)
{
    setClock(day, QTime(9, 0));
    auto f = window();
    // Starts on the following day, so that Tick has to change the date as well as the slot.
    f->ShowDay(day.addDays(1));
    // Both reactions depend on these settings. If either were off, the checks below would fail for
    // the wrong reason.
    ASSERT_TRUE(f->MoveToPatient && f->WarnOfReception);

    clock.now = QDateTime(day, QTime(10, 30, 0));
    f->Tick();
    EXPECT_EQ(f->ShownDate(), day);
    EXPECT_EQ(shownStart(*f), QTime(10, 30));
    EXPECT_EQ(f->lbClock->text(), QDateTime(day, QTime(10, 30)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Наступило время очередного приёма!"));
    messages.clear();
    // One second later it is still the same minute, and the warning must not come again.
    clock.now = QDateTime(day, QTime(10, 30, 1));
    f->Tick();
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(DoctorQueue, NothingIsRaisedForAFreeSlotOrWithBothSettingsOff)
{
    setClock(day, QTime(9, 0));
    struct Case
    {
        const char *name;
        bool settingsOn;
        QTime minute;
    };
    // The first case reaches a slot nobody has booked with the settings on. The second reaches the
    // booked 10:30 with them off.
    for (const Case &c : {Case{"free slot", true, QTime(10, 15)}, Case{"settings off", false, QTime(10, 30)}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteScheduleDoctorSettings({c.settingsOn, c.settingsOn}));
        // The previous case left the clock at its own minute, so it goes back to 09:00 before the
        // window is made.
        clock.now = QDateTime(day, QTime(9, 0));
        auto f = window();
        const QTime before = shownStart(*f);
        clock.now = QDateTime(day, c.minute);
        f->Tick();
        EXPECT_EQ(shownStart(*f), before);
        EXPECT_TRUE(messages.records().empty());
    }
}

TEST_F(DoctorQueue, MovingABookingThatIsNotMadeAgainPutsThePatientBack)
{
    setSlot(first, day, "10:30", QStringLiteral("FORE"), QStringLiteral("1"));
    auto f = window();   // the system's clock: the day is in the future
    f->ShowDay(day);
    ASSERT_TRUE(f->Slots->Locate(QStringLiteral("START_TIME"), QTime(10, 30)));
    EXPECT_TRUE(f->acMove->isEnabled());
    bool slotWasFree = false;
    // The slot is free only while the booking window is open, so its state has to be read inside
    // the handler. Rejecting the window then stands for a user who picks no new time.
    whenModal<TScheduleRegistratorForm>([&](TScheduleRegistratorForm *r) {
        slotWasFree = slotState(first, day, "10:30") == QLatin1String("-:0");
        r->reject();
    });
    EXPECT_TRUE(runScheduleCommand(f->acMove));
    EXPECT_TRUE(slotWasFree);
    // The patient is back in the old slot, which reads "7:0" although FORE was set to 1 at the
    // start.
    EXPECT_EQ(slotState(first, day, "10:30"), QStringLiteral("7:0"));
    EXPECT_EQ(f->ChosenPatientId, 7);

    // Once the reception has begun the booking stays where it is.
    setClock(day, QTime(10, 30));
    // The commands are recalculated on request, so a clock change needs this call. At 10:30
    // exactly the booking can still be moved; at 10:31 it cannot, while showing the patient stays
    // possible.
    f->UpdateCommands();
    EXPECT_TRUE(f->acMove->isEnabled());
    clock.now = QDateTime(day, QTime(10, 31));
    f->UpdateCommands();
    EXPECT_FALSE(f->acMove->isEnabled());
    EXPECT_TRUE(f->acShow->isEnabled());
}

using ScheduleOpenersTest = ScheduleWindowFixture;

TEST_F(ScheduleOpenersTest, TheDoctorsQueueNeedsTheUsersOwnElement)
{
    // User 5 gets element 0, meaning no schedule of his own, and user 6 gets the first doctor's
    // element.
    addScheduleUser(5, 0);
    addScheduleUser(6, first);
    const auto show = OpenDoctorSchedule;
    EXPECT_EQ(show(nullptr, 5), 0);
    EXPECT_EQ(takeTexts(), QStringList{QStringLiteral("Вам не назначено персональное расписание!\r\n\r\nЕсли Вы "
                                                      "считаете это неправильным, обратитесь\r\nк системному "
                                                      "администратору.")});

    addSlots(first, day, "10:00", "10:30");
    data->Book(first, day, at("10:00"), 7, 0);
    whenModal<TScheduleDoctorForm>([this](TScheduleDoctorForm *f) {
        EXPECT_EQ(f->ElementId, first);
        f->ShowDay(day);
        f->Slots->Locate(QStringLiteral("START_TIME"), QTime(10, 0));
        runScheduleCommand(f->acShow);
    });
    // The opener returns the patient chosen with the show command, here 7. It returned 0 above,
    // where no queue was opened.
    EXPECT_EQ(show(nullptr, 6), 7);
}

TEST_F(ScheduleOpenersTest, TheEditorInBookingModeOpensOnlyForAPatient)
{
    const auto open = OpenScheduleEditor;
    {
        // The guard notes whether a modal window appeared. Patient 0 in booking mode must open
        // none.
        ModalGuard guard;
        open(nullptr, 0, 0, true);
        EXPECT_FALSE(guard.opened);
    }
    QString week;
    whenModal<TScheduleEditorForm>([&](TScheduleEditorForm *f) {
        week = f->lbWeek->text();
        f->reject();
    });
    open(nullptr, 7, 0, true);
    // The total is the loop's three weeks, not the two that ScheduleFixture opens for booking.
    EXPECT_EQ(week, QStringLiteral("Неделя 1 из 3"));
}

} // namespace
