// The schedule editor with its element and settings dialogs, headless, on
// the fixture database: the week commands, the grid's painting in both
// modes, copying a working day, the loop's settings and the element
// dialog's insert with a copied timetable.
#include "ScheduleWindowFixture.h"

#include "schedule/TScheduleEditorDayForm.h"
#include "schedule/TScheduleEditorElementForm.h"
#include "schedule/TScheduleEditorForm.h"
#include "schedule/TScheduleEditorSettingsForm.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

// Builds the editor over the fixture's data layer and checks it through its commands, cell looks
// and stored slots. Grid column 0 is the element's name and columns 1 to 7 are Monday to Sunday;
// weeks count from 0, so ShowWeek(1) shows the days from Monday plus 7.
class Editor : public ScheduleWindowFixture
{
protected:
    std::unique_ptr<TScheduleEditorForm> editor(bool booking = false, int patient = 0)
    {
        auto f = std::make_unique<TScheduleEditorForm>(nullptr, patient, 0, booking, *data);
        // The global is a plain pointer and owns nothing: the window lives as long as the returned
        // unique_ptr. A second call points it at the newer window.
        CurrentScheduleEditor = f.get();
        return f;
    }

    // The grid row of the element.
    static int rowOf(TScheduleEditorForm &f, int elem)
    {
        const int field = f.Week->FieldByName(QStringLiteral("ID_ELEMENT")).Index();
        for (int row = 0; row < f.Week->RecordCount(); ++row)
            if (f.Week->ValueAt(row, field).toInt() == elem)
                return row;
        // No row has this number, so callers can tell a missing element from row 0.
        return -1;
    }

    static QColor color(ScheduleColorKey key) { return ScheduleColor(key); }
};

TEST_F(Editor, WeekCommandsFollowTheLoop)
{
    struct Case
    {
        int loop;
        bool firstLastShown;
        bool nextEnabled;
        QString panel;
    };
    // First and Last appear from three weeks on, since with two weeks Prior and Next already reach
    // both ends. With one week there is nowhere to go and Next is disabled too.
    for (const Case &c : {Case{1, false, false, QStringLiteral("Неделя 1 из 1")},
                          Case{2, false, true, QStringLiteral("Неделя 1 из 2")},
                          Case{3, true, true, QStringLiteral("Неделя 1 из 3")}}) {
        SCOPED_TRACE(c.loop);
        setLoop(c.loop, 1);
        auto f = editor();
        f->ShowWeek(0);
        EXPECT_EQ(f->acFirst->isVisible(), c.firstLastShown);
        EXPECT_EQ(f->acLast->isVisible(), c.firstLastShown);
        EXPECT_FALSE(f->acFirst->isEnabled());
        EXPECT_FALSE(f->acPrior->isEnabled());
        EXPECT_EQ(f->acNext->isEnabled(), c.nextEnabled);
        EXPECT_EQ(f->acLast->isEnabled(), c.nextEnabled && c.firstLastShown);   // hidden is disabled
        EXPECT_EQ(f->lbWeek->text(), c.panel);
        // The week asked for is clamped to the loop.
        f->ShowWeek(9);
        // WeekNo counts from 0 while the label counts from 1: in a loop of three, a request for
        // week 9 ends at WeekNo 2.
        EXPECT_EQ(f->WeekNo, c.loop - 1);
    }
}

TEST_F(Editor, EditingGridPaintsSundayBusyAndFilledDaysAsWorkingDays)
{
    // These are the Monday and the Sunday of the second week, shown in columns 1 and 7. Both get
    // the same hour, so a difference in colour comes from the weekday alone.
    addSlots(first, monday.addDays(7), "09:00", "10:00");
    addSlots(first, monday.addDays(13), "09:00", "10:00");
    auto f = editor();
    f->ShowWeek(1);
    const int row = rowOf(*f, first);
    ASSERT_GE(row, 0);
    EXPECT_EQ(f->Cell(row, 1).background, color(ScheduleColorKey::WorkDay));
    EXPECT_EQ(f->Cell(row, 1).text, QStringLiteral("09:00 - 10:00"));
    EXPECT_EQ(f->Cell(row, 2).background, color(ScheduleColorKey::Empty));
    EXPECT_EQ(f->Cell(row, 7).background, color(ScheduleColorKey::Busy));
    EXPECT_EQ(f->Cell(row, 0).background, color(ScheduleColorKey::Doctor));
    EXPECT_TRUE(f->Cell(row, 0).bold);   // published
}

TEST_F(Editor, BookingGridPaintsADayBusyWhenNoBookableSlotIsLeft)
{
    addSlots(first, day, "08:00", "10:00", QTime(0, 15));   // 8 slots
    data->InsertPeriod(first, day, at("10:00"), at("10:30"), QTime(0, 15), QStringLiteral("1"), QStringLiteral("0"),
                       QStringLiteral("0"));   // 2 reserved
    const char *starts[] = {"08:00", "08:15", "08:30", "08:45", "09:00", "09:15", "09:30", "09:45"};
    // Books seven of the eight open slots and leaves 09:45 free, so the day still counts as a
    // working day.
    for (int i = 0; i < 7; ++i)
        data->Book(first, day, at(starts[i]), 7, 0);

    auto f = editor(true, 7);
    f->ShowWeek(1);
    const int row = rowOf(*f, first);
    EXPECT_EQ(f->Cell(row, 2).background, color(ScheduleColorKey::WorkDay));
    // The text spans the reserved slots too, up to 10:30, although they cannot be booked here.
    EXPECT_EQ(f->Cell(row, 2).text, QStringLiteral("08:00 - 10:30"));
    data->Book(first, day, at(starts[7]), 7, 0);
    // The booking went straight to the data layer, so the window has to read the week again. The
    // two reserved slots are still unbooked, yet the day turns busy because they do not count as
    // bookable.
    f->RefreshWeek();
    EXPECT_EQ(f->Cell(row, 2).background, color(ScheduleColorKey::Busy));
    EXPECT_EQ(f->Cell(row, 3).background, color(ScheduleColorKey::Empty));
    EXPECT_TRUE(f->Cell(row, 3).text.isEmpty());
}

TEST_F(Editor, BookingModeOpensTheDayToChooseATimeAndLeavesTheNameColumnAlone)
{
    addSlots(first, day, "09:00", "10:00");
    auto f = editor(true, 7);
    EXPECT_TRUE(f->lbPatient->text().startsWith(QStringLiteral("Пациент: Петров Иван")));
    EXPECT_FALSE(runScheduleCommand(f->acInsert));   // suspended
    f->ShowWeek(1);
    const int row = rowOf(*f, first);
    {
        // The guard lives in its own block, so it is gone before the day window is expected to
        // open below.
        ModalGuard guard;
        f->SelectCell(row, 0);
        runScheduleCommand(f->acEdit);
        EXPECT_FALSE(guard.opened);
    }
    QString title;
    // Registered before the command runs, because the day window blocks until it is closed. The
    // title has to be taken while it is open.
    whenModal<TScheduleEditorDayForm>([&](TScheduleEditorDayForm *d) {
        title = d->windowTitle();
        d->reject();
    });
    f->SelectCell(row, 2);
    EXPECT_TRUE(runScheduleCommand(f->acEdit));
    EXPECT_EQ(title, QStringLiteral("Выбор времени"));
}

TEST_F(Editor, CopyGoesOnlyIntoAnEmptyWorkingDay)
{
    // The source day has two half-hour slots, so the copy can show that the division is kept and
    // not just the outer hours.
    addSlots(first, monday.addDays(7), "09:00", "10:00", QTime(0, 30));
    addSlots(second, monday.addDays(7), "11:00", "12:00");
    auto f = editor();
    f->ShowWeek(1);
    const int a = rowOf(*f, first), b = rowOf(*f, second);

    f->SelectCell(a, 1);
    EXPECT_TRUE(runScheduleCommand(f->acCopy));
    EXPECT_TRUE(f->CopyPending());
    // Deleting is blocked while a copy waits for its target.
    EXPECT_FALSE(f->acDelete->isEnabled());
    // A click on a filled day ends the pending copy instead of waiting for another target, and
    // that day keeps its slot.
    f->CellClicked(b, 1);   // a filled day
    EXPECT_FALSE(f->CopyPending());
    EXPECT_EQ(takeTexts(), QStringList{QStringLiteral("Операция копирования отменена! Копировать можно\r\nтолько в "
                                                      "ещё незаполненный рабочий день.")});
    EXPECT_EQ(daySlots(second, monday.addDays(7)), QStringList{"11:00-12:00"});

    // The refused attempt cancelled the copy, so it has to be started again from the source cell.
    f->SelectCell(a, 1);
    runScheduleCommand(f->acCopy);
    f->CellClicked(b, 2);   // an empty Tuesday of the other element
    EXPECT_EQ(daySlots(second, monday.addDays(8)), (QStringList{"09:00-09:30", "09:30-10:00"}));
    // The row is looked up again, since the paste may have reloaded the week.
    EXPECT_EQ(f->Cell(rowOf(*f, second), 2).background, color(ScheduleColorKey::WorkDay));
}

TEST_F(Editor, SettingsStoreTheLoopAndFillTheAddedWeeks)
{
    setLoop(2, 2);
    addSlots(first, monday.addDays(1), "09:00", "09:30");
    addSlots(first, monday.addDays(8), "10:00", "10:30");

    TScheduleEditorSettingsForm bad(nullptr, *data);
    bad.edWeeks->setText(QStringLiteral("два"));
    bad.btnOK->click();
    EXPECT_EQ(takeTexts(), QStringList{QStringLiteral("\"два\" не является целым числом!")});
    // Text that is no number is replaced by the stored value, and the dialog stays open.
    EXPECT_EQ(bad.edWeeks->text(), QStringLiteral("2"));
    EXPECT_NE(bad.result(), QDialog::Accepted);

    TScheduleEditorSettingsForm d(nullptr, *data);
    EXPECT_EQ(d.OldLoop, 2);
    d.edLoop->setText(QStringLiteral("5"));
    d.edWeeks->setText(QStringLiteral("9"));
    // The question is asked inside the click, so the answer has to be queued first.
    messages.queueAnswer(MessageButton::Yes);
    d.btnOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Nine open weeks are more than the loop of five holds, so five is stored for both.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SCHEDULE_LOOP || '/' || ACC2 FROM SYSTEM_OPTIONS")).toString(),
              QStringLiteral("5/5"));
    // The added weeks repeat the old two-week pattern: day 15 is day 1 plus 14, day 22 is day 8
    // plus 14, and day 29 is day 15 plus 14, so it equals day 1 again.
    EXPECT_EQ(daySlots(first, monday.addDays(15)), QStringList{"09:00-09:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(22)), QStringList{"10:00-10:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(29)), QStringList{"09:00-09:30"});
    EXPECT_EQ(takeTexts(),
              QStringList{QStringLiteral("Заполнить добавленные недели расписанием из предыдущих недель?")});
}

TEST_F(Editor, TheElementDialogInsertsANewElementWithTheCurrentTimetable)
{
    // The third doctor gets no element, which is why the dialog can offer him among the absent
    // ones.
    core::testing::DoctorRow(rows(), 3).name(QStringLiteral("Врачев3")).insert();
    addSlots(first, day, "09:00", "10:00");
    auto f = editor();
    f->ShowWeek(1);
    // The selected row names the element whose timetable the dialog offers to copy.
    f->SelectCell(rowOf(*f, first), 0);
    QString chosen;
    whenModal<TScheduleEditorElementForm>([&](TScheduleEditorElementForm *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Вставка элемента расписания"));
        EXPECT_FALSE(d->lbCurrent->isEnabled());
        // An ASSERT inside a lambda leaves the handler but not the test, so the lines after the
        // command still run.
        ASSERT_TRUE(d->btnOK->isEnabled());
        EXPECT_TRUE(d->cbInternet->isChecked());
        ASSERT_TRUE(d->Absent->Locate(QStringLiteral("ID_SUBJECT"), 3));
        chosen = scheduleText(*d->Absent, QStringLiteral("SUBJECT"));
        // Yes to the dialog's question makes the new element take over the current timetable; the
        // slot checked below comes from that.
        messages.queueAnswer(MessageButton::Yes);
        d->btnOK->click();
    });
    EXPECT_TRUE(runScheduleCommand(f->acInsert));
    const int added =
        scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = 3 AND SUBJ_KIND = '0'"))
            .toInt();
    ASSERT_GT(added, 0);
    EXPECT_EQ(daySlots(added, day), QStringList{"09:00-10:00"});
    // After the insert the week's cursor stands on the new element.
    EXPECT_EQ(scheduleText(*f->Week, QStringLiteral("SUBJECT")), chosen);
    messages.clear();
}

} // namespace
