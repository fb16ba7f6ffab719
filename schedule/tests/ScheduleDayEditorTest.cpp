// The working-day editor, headless, on the fixture database: the gap row,
// deleting several slots up to a refusal, changing flags, the booking
// commands and the painting of reserved and special slots.
#include "ScheduleWindowFixture.h"

#include "schedule/TScheduleEditorDayForm.h"
#include "schedule/TScheduleEditorPeriodForm.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>

namespace {

using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

// The patient number decides the mode: 0 opens the editor for deleting and changing slots with
// booking suspended, any patient used here opens it for choosing a time, with deleting suspended.
class DayEditor : public ScheduleWindowFixture
{
protected:
    // The editor of the first element's day; with a patient it chooses times.
    std::unique_ptr<TScheduleEditorDayForm> editor(int patient = 0)
    {
        // The window lists the slots found when it opens, so tests add theirs first or call
        // RefreshList after a later change.
        return std::make_unique<TScheduleEditorDayForm>(nullptr, QStringLiteral("Пациент: Петров Иван"), patient, 0,
                                                        QStringLiteral("Врачев1"), day, first, *data);
    }

    static void selectRows(TScheduleEditorDayForm &f, std::initializer_list<int> rowNumbers)
    {
        // Select adds to the selection without clearing it, so the rows pile up, and Rows widens
        // column 0 to the full row. Rows count from 0 here, while SetRecNo counts from 1.
        for (int row : rowNumbers)
            f.DBGrid->selectionModel()->select(f.DBGrid->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static QColor color(ScheduleColorKey key) { return ScheduleColor(key); }
};

TEST_F(DayEditor, TheGapRowIsPaintedEmptyAndCannotBeDeletedChangedOrBooked)
{
    addSlots(first, day, "09:00", "10:00");
    addSlots(first, day, "11:00", "12:00");

    auto editing = editor();
    // Two slots give three rows: the window itself inserts the free hour from 10:00 to 11:00
    // between them. Later lines index that row, so a wrong count ends the test.
    ASSERT_EQ(editing->Slots->RecordCount(), 3);
    EXPECT_EQ(ScheduleGridDelegate::CellText(editing->DBGrid->model()->index(1, 0)), QStringLiteral("10:00"));
    EXPECT_EQ(ScheduleGridDelegate::CellText(editing->DBGrid->model()->index(1, 1)), QStringLiteral("11:00"));
    EXPECT_EQ(editing->CellLook(1, 0).background, color(ScheduleColorKey::Empty));
    EXPECT_EQ(editing->CellLook(0, 0).background, color(ScheduleColorKey::Free));
    // Record 2 is grid row 1, the gap. The commands follow the current record, so moving it is
    // enough to switch them.
    editing->Slots->SetRecNo(2);
    EXPECT_FALSE(editing->acDelete->isEnabled());
    EXPECT_FALSE(editing->acChange->isEnabled());
    EXPECT_TRUE(editing->acSummary->isEnabled());
    editing->Slots->SetRecNo(1);
    EXPECT_TRUE(editing->acDelete->isEnabled());
    EXPECT_TRUE(editing->acChange->isEnabled());
    // The booking set is suspended in editing mode.
    EXPECT_FALSE(runScheduleCommand(editing->acBook));

    // The same day with a patient: now the booking commands depend on the row, and deleting is the
    // set that does not run.
    auto choosing = editor(7);
    EXPECT_EQ(choosing->windowTitle(), QStringLiteral("Выбор времени"));
    choosing->Slots->SetRecNo(2);
    EXPECT_FALSE(choosing->acBook->isEnabled());
    EXPECT_FALSE(choosing->acBookPreliminarily->isEnabled());
    EXPECT_FALSE(runScheduleCommand(choosing->acDelete));
    choosing->Slots->SetRecNo(1);
    EXPECT_TRUE(choosing->acBook->isEnabled());
}

TEST_F(DayEditor, DeletingSelectedSlotsStopsAtABookedFutureSlot)
{
    // Three slots, at 09:00, 09:20 and 09:40, with the booking on the middle one, so there is a
    // slot to delete before the refusal and one after it.
    addSlots(first, day, "09:00", "10:00", QTime(0, 20));
    data->Book(first, day, at("09:20"), 7, 0);
    auto f = editor();
    selectRows(*f, {0, 1, 2});
    // Queued before the command, because the question comes up while the command is running.
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(runScheduleCommand(f->acDelete));
    // 09:00 was deleted before the refusal and stays deleted; 09:40 was never reached although it
    // was selected and free.
    EXPECT_EQ(daySlots(first, day), (QStringList{"09:20-09:40", "09:40-10:00"}));
    EXPECT_EQ(takeTexts(), (QStringList{QStringLiteral("Вы действительно хотите удалить выделенный интервал?"),
                                        QStringLiteral("Удалить нельзя - пациент(ы) записан(ы) на приём!")}));
    // The refusal leaves the list as it was.
    EXPECT_EQ(f->Slots->RecordCount(), 3);

    // Without the booking all selected slots go.
    data->Cancel(first, day, at("09:20"), 7, 0);
    // The list still shows three rows, so without this row 0 would be the 09:00 slot that no
    // longer exists. Afterwards rows 0 and 1 are 09:20 and 09:40.
    f->RefreshList();
    selectRows(*f, {0, 1});
    messages.queueAnswer(MessageButton::Yes);
    runScheduleCommand(f->acDelete);
    EXPECT_TRUE(daySlots(first, day).isEmpty());
}

TEST_F(DayEditor, ChangeStoresTheInternetBoxsTickedStateEvenWhenDisabled)
{
    addSlots(first, day, "09:00", "10:00", QTime(0, 30));
    auto f = editor();
    selectRows(*f, {0, 1});
    // Registered before the command, which opens the period window modally and returns only once
    // it is closed; the callback fills it in and presses OK.
    whenModal<TScheduleEditorPeriodForm>([](TScheduleEditorPeriodForm *d) {
        EXPECT_TRUE(d->EditMode);
        EXPECT_TRUE(d->cbInternet->isChecked());
        d->cbReserve->setChecked(true);   // disables the internet box, still ticked
        EXPECT_FALSE(d->cbInternet->isEnabled());
        d->btnOK->click();
    });
    EXPECT_TRUE(runScheduleCommand(f->acChange));
    // Both selected slots must read "110": reserved, still on the internet because the disabled
    // box kept its tick, and not special.
    for (const char *start : {"09:00", "09:30"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT RESERVED || INTERNET || CPECIALZ FROM SCHEDULE_DETAIL WHERE "
                                        "ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?"),
                         {first, day, at(start)})
                      .toString(),
                  QStringLiteral("110"))
            << start;
}

TEST_F(DayEditor, AReservedFreeSlotIsBusyUnderlinedAndNotBookableHere)
{
    addSlots(first, day, "09:00", "09:30");
    setSlot(first, day, "09:00", QStringLiteral("RESERVED"), QStringLiteral("1"));
    // Opened with a patient, so booking is not suspended by the mode, and the disabled commands
    // below can only come from the reservation.
    auto f = editor(7);
    const ScheduleCellLook look = f->CellLook(0, 3);
    EXPECT_EQ(look.background, color(ScheduleColorKey::Busy));
    EXPECT_TRUE(look.underline);
    EXPECT_FALSE(f->acBook->isEnabled());
    EXPECT_FALSE(f->acBookPreliminarily->isEnabled());
}

TEST_F(DayEditor, ASpecialSlotKeepsItsColourWhenBlockedOrHighlighted)
{
    addSlots(first, day, "09:00", "09:30");
    setSlot(first, day, "09:00", QStringLiteral("CPECIALZ"), QStringLiteral("1"));
    // Makes the slot special and blocked at once, so the two looks compete and the special colour
    // has to win.
    data->BlockDay(first, day);
    auto f = editor();
    const ScheduleCellLook look = f->CellLook(0, 0);
    EXPECT_EQ(look.background, QColor(255, 0, 128));
    EXPECT_TRUE(look.forced);   // the highlight does not take it away
}

TEST_F(DayEditor, BookingCommandsGoThroughTheDatabase)
{
    addSlots(first, day, "09:00", "10:00", QTime(0, 30));
    const QDate beyond = monday.addDays(15);   // in the loop, past the bookable weeks
    addSlots(first, beyond, "09:00", "09:30");
    auto f = editor(7);

    // One slot goes through its whole life. slotState gives the patient and the preliminary mark:
    // "7:1" booked preliminarily, "7:0" confirmed, "-:0" free again.
    EXPECT_TRUE(runScheduleCommand(f->acBookPreliminarily));
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("7:1"));
    EXPECT_EQ(f->CellLook(0, 3).bold, true);
    EXPECT_TRUE(runScheduleCommand(f->acConfirm));
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("7:0"));
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(runScheduleCommand(f->acCancel));
    EXPECT_EQ(slotState(first, day, "09:00"), QStringLiteral("-:0"));
    // Only the cancellation asked anything. Taking the texts also empties the list, which the last
    // check of this test relies on.
    EXPECT_EQ(takeTexts(), QStringList{QStringLiteral("Вы действительно хотите отменить запись пациента?")});

    // "Запись" into a week not open for booking: refused without a word.
    TScheduleEditorDayForm late(nullptr, {}, 7, 0, QStringLiteral("Врачев1"), beyond, first, *data);
    // True means that the command ran, not that it booked: the slot is still free on the next
    // line.
    EXPECT_TRUE(runScheduleCommand(late.acBook));
    EXPECT_EQ(slotState(first, beyond, "09:00"), QStringLiteral("-:0"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

} // namespace
