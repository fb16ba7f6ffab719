// The period dialog and the hourly summary, headless, on the fixture
// database: the checks that keep the dialog open, the slots it makes, the
// flags it sends, the remembered period and the summary's colours.
#include "ScheduleFixture.h"

#include "schedule/ScheduleColors.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleEditorPeriodForm.h"
#include "schedule/TScheduleEditorSummaryForm.h"

#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

using platform::ui::testkit::whenModal;

// Runs the period dialog against a real fixture database: a test fills the time boxes, clicks OK,
// then reads back the stored slots, their flags and the recorded messages. The date is nine days
// after this week's Monday, so the Wednesday of the second week, inside the three-week loop and
// with no slots until a test adds some.
class PeriodDialog : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        day = monday.addDays(9);
    }

    // Each call gives a fresh dialog on the same element and date. Slots stored through an earlier
    // dialog stay in the database, so a test that opens several must give them hours that do not
    // overlap.
    std::unique_ptr<TScheduleEditorPeriodForm> dialog()
    {
        return std::make_unique<TScheduleEditorPeriodForm>(nullptr, QStringLiteral("Терапевт Врачев1"), day, first,
                                                           *data);
    }

    // Start, end and interval as "hh:mm:ss", then OK. True when the dialog closed with OK.
    bool enter(TScheduleEditorPeriodForm &d, const char *start, const char *end, const char *interval)
    {
        d.dtpStart->setTime(QTime::fromString(QString::fromLatin1(start), QStringLiteral("hh:mm:ss")));
        d.dtpEnd->setTime(QTime::fromString(QString::fromLatin1(end), QStringLiteral("hh:mm:ss")));
        d.dtpInterval->setTime(QTime::fromString(QString::fromLatin1(interval), QStringLiteral("hh:mm:ss")));
        // The click runs the dialog's checks and the insert before it returns, so the result can
        // be read at once. A dialog that was never closed still has Qt's initial result, which
        // equals Rejected, so false covers a refusal too.
        d.btnOK->click();
        return d.result() == QDialog::Accepted;
    }

    // Joins the three flags in the order reserve, internet, special: "100" is a reserved slot and
    // "010" a published one. The start must match a stored slot exactly.
    QString slotFlags(const char *start)
    {
        return rows()
            .scalar(QStringLiteral("SELECT RESERVED || INTERNET || CPECIALZ FROM SCHEDULE_DETAIL "
                                   "WHERE ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?"),
                    {first, day, at(start)})
            .toString();
    }

    QDate day;
};

TEST_F(PeriodDialog, ChecksKeepTheDialogOpenWithNothingInserted)
{
    struct Case
    {
        const char *start, *end, *interval;
        bool whole;
        QString message;
    };
    // The first case ends 30 seconds before it starts, though both times fall in the same minute.
    // The second has a zero interval, and the third asks for one hour out of a period of 30
    // minutes.
    const Case cases[] = {
        {"09:00:40", "09:00:10", "00:15:00", false, QStringLiteral("Период слишком мал!")},
        {"09:00:00", "10:00:00", "00:00:00", false, QStringLiteral("Интервал слишком мал!")},
        {"09:00:00", "09:30:00", "01:00:00", false, QStringLiteral("Интервал больше периода!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        auto d = dialog();
        d->rbWhole->setChecked(c.whole);
        EXPECT_FALSE(enter(*d, c.start, c.end, c.interval));
        // An ASSERT, because the next lines read record 0. The count of one also shows that a
        // single refusal gives a single message.
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(messages.records()[0].text, c.message);
        // The messages are shared by the cases, so without this the next case would count two.
        messages.clear();
        EXPECT_TRUE(daySlots(first, day).isEmpty());
    }
}

TEST_F(PeriodDialog, SplitsThePeriodOrTakesItWhole)
{
    auto split = dialog();
    EXPECT_EQ(split->lbDate->text().right(2), QStringLiteral("г."));
    // An hour cut by 25 minutes gives two slots up to 09:50. The remaining ten minutes are shorter
    // than the interval and become no slot.
    EXPECT_TRUE(enter(*split, "09:00:00", "10:00:00", "00:25:00"));
    EXPECT_EQ(daySlots(first, day), (QStringList{"09:00-09:25", "09:25-09:50"}));

    auto whole = dialog();
    whole->rbWhole->setChecked(true);
    EXPECT_FALSE(whole->dtpInterval->isEnabled());
    // A zero interval is refused when splitting but passes here, because a period taken whole does
    // not use it. One slot of the full hour is stored beside the two from the first dialog.
    EXPECT_TRUE(enter(*whole, "11:00:00", "12:00:00", "00:00:00"));
    EXPECT_EQ(daySlots(first, day), (QStringList{"09:00-09:25", "09:25-09:50", "11:00-12:00"}));
}

TEST_F(PeriodDialog, FlagsFollowTheBoxesAndAReserveTakenBackStaysUnpublished)
{
    auto d = dialog();
    EXPECT_TRUE(d->cbInternet->isChecked());
    d->cbReserve->setChecked(true);
    EXPECT_FALSE(d->cbInternet->isEnabled());
    // Clearing the reserve does not bring the internet box back into use: it stays ticked but
    // disabled. The stored "000" shows that a disabled box counts as unpublished whatever its tick
    // says.
    d->cbReserve->setChecked(false);
    EXPECT_TRUE(d->cbInternet->isChecked());
    EXPECT_FALSE(d->cbInternet->isEnabled());
    EXPECT_TRUE(enter(*d, "09:00:00", "09:30:00", "00:30:00"));
    EXPECT_EQ(slotFlags("09:00"), QStringLiteral("000"));

    auto reserved = dialog();
    reserved->cbReserve->setChecked(true);
    EXPECT_TRUE(enter(*reserved, "10:00:00", "10:30:00", "00:30:00"));
    EXPECT_EQ(slotFlags("10:00"), QStringLiteral("100"));

    auto special = dialog();
    special->cbReserve->setChecked(true);
    // Special excludes the other two: ticking it clears the reserve set just before and the
    // internet tick as well, which leaves "001".
    special->cbSpecial->setChecked(true);
    EXPECT_FALSE(special->cbReserve->isChecked());
    EXPECT_FALSE(special->cbInternet->isChecked());
    EXPECT_TRUE(enter(*special, "11:00:00", "11:30:00", "00:30:00"));
    EXPECT_EQ(slotFlags("11:00"), QStringLiteral("001"));

    auto published = dialog();
    // With no box touched the defaults apply, and the slot is published.
    EXPECT_TRUE(enter(*published, "12:00:00", "12:30:00", "00:30:00"));
    EXPECT_EQ(slotFlags("12:00"), QStringLiteral("010"));
}

TEST_F(PeriodDialog, ARefusalKeepsTheDialogOpenWithTheDatabasesMessage)
{
    addSlots(first, day, "09:00", "10:00");
    auto d = dialog();
    // The new period overlaps the existing 09:00 to 10:00 by half an hour. Its own values pass the
    // dialog's checks, so the refusal comes from the insert.
    EXPECT_FALSE(enter(*d, "09:30:00", "10:30:00", "00:30:00"));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Указанный период времени уже занят!"));
    // The entered start is kept, so the user can correct it and try again.
    EXPECT_EQ(d->dtpStart->time(), QTime(9, 30));
}

TEST_F(PeriodDialog, EditModeOnlyCollectsFlags)
{
    auto d = dialog();
    // The one "1" is the last argument and comes back as the reserve. ScheduleData::InsertPeriod
    // takes the reserve first, so the two argument orders must not be mixed up.
    d->SetEditMode(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
    EXPECT_TRUE(d->EditMode);
    EXPECT_FALSE(d->dtpStart->isEnabled());
    EXPECT_FALSE(d->dtpInterval->isEnabled());
    EXPECT_TRUE(d->IsReserved());
    EXPECT_FALSE(d->IsInternet());
    // OK accepts without storing a slot: in this mode the caller reads the flags from the dialog.
    d->btnOK->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(daySlots(first, day).isEmpty());
}

TEST_F(PeriodDialog, TheNextDialogOfAnEditorStartsWhereTheLastPeriodEnded)
{
    ASSERT_TRUE(WriteScheduleInterval(QTime(0, 10)));
    // Zero times mean that nothing is remembered yet, so the first dialog falls back to the
    // interval from the settings file. Both variables are then passed to the second call as well.
    QTime lastInterval(0, 0), lastEnd(0, 0);
    // The handler has to be registered before RunPeriodDialog, which does not return until the
    // dialog is closed.
    whenModal<TScheduleEditorPeriodForm>([this](TScheduleEditorPeriodForm *d) {
        EXPECT_EQ(d->GetInterval(), QTime(0, 10));   // the settings file's default
        enter(*d, "09:00:00", "12:00:00", "00:20:00");
    });
    EXPECT_EQ(RunPeriodDialog(nullptr, QStringLiteral("Врачев1"), day, first, *data, lastInterval, lastEnd),
              QDialog::Accepted);
    // Three hours at 20 minutes make nine slots.
    EXPECT_EQ(daySlots(first, day).size(), 9);

    QTime start, interval, end;
    whenModal<TScheduleEditorPeriodForm>([&](TScheduleEditorPeriodForm *d) {
        start = d->dtpStart->time();
        interval = d->GetInterval();
        end = d->GetEndTime();
        d->btnCancel->click();
    });
    EXPECT_EQ(RunPeriodDialog(nullptr, QStringLiteral("Врачев1"), day, first, *data, lastInterval, lastEnd),
              QDialog::Rejected);
    // The start is the last period's end, and the interval is the 20 minutes last used rather than
    // the 10 in the settings. The end is one interval after the start: 12:00 plus 0:20.
    EXPECT_EQ(start, QTime(12, 0));
    EXPECT_EQ(interval, QTime(0, 20));
    EXPECT_EQ(end, QTime(12, 20));
}

// The day has nine 20-minute slots from 09:00 to 12:00 and one at 13:00. The bookings fill three
// of three in the first hour, two of three in the second and none in the third.
TEST_F(ScheduleFixture, SummaryPaintsEachHourByItsBookings)
{
    StartScheduleColors();
    const QDate day = monday.addDays(8);
    addSlots(first, day, "09:00", "12:00", QTime(0, 20));
    addSlots(first, day, "13:00", "13:20");
    for (const char *start : {"09:00", "09:20", "09:40", "10:00", "10:20"})
        data->Book(first, day, at(start), 7, 0);

    TScheduleEditorSummaryForm form(nullptr, QStringLiteral("Врачев1"), day, first, *data);
    auto *delegate = dynamic_cast<ScheduleGridDelegate *>(form.DBGrid->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const auto *model = form.DBGrid->model();
    ASSERT_EQ(model->rowCount(), 5);
    QStringList hours;
    QList<QColor> colours;
    for (int row = 0; row < model->rowCount(); ++row) {
        hours << model->index(row, 0).data().toString();
        // Column 0 carries the hour's label and column 1 the colour. A cell without a background
        // becomes an invalid QColor, so the list keeps one entry per row.
        colours << delegate->CellLook(model->index(row, 1)).background.value_or(QColor());
    }
    // The rows run without a break from the first slot's hour to the last one's. Noon has no slots
    // but still gets a row, painted Empty, and the single slot to 13:20 gets a row for its whole
    // hour.
    EXPECT_EQ(hours, (QStringList{"09:00 - 10:00", "10:00 - 11:00", "11:00 - 12:00", "12:00 - 13:00", "13:00 - 14:00"}));
    EXPECT_EQ(colours, (QList<QColor>{ScheduleColor(ScheduleColorKey::Busy), ScheduleColor(ScheduleColorKey::Part),
                                      ScheduleColor(ScheduleColorKey::Free), ScheduleColor(ScheduleColorKey::Empty),
                                      ScheduleColor(ScheduleColorKey::Free)}));
}

TEST_F(ScheduleFixture, ASummaryOfADayOutsideTheLoopIsReportedAndNotShown)
{
    // Day 28 is the Monday of the fifth week, while a loop of three weeks covers days 0 to 20.
    const QDate beyond = monday.addDays(28);
    ASSERT_THROW(TScheduleEditorSummaryForm(nullptr, QStringLiteral("Врачев1"), beyond, first, *data),
                 platform::db::Error);
    // The form's constructor throws for such a day. ShowScheduleSummary turns that error into a
    // message, so its callers need no handler of their own for it.
    ShowScheduleSummary(nullptr, QStringLiteral("Врачев1"), beyond, first, *data);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Указанная дата находится вне допустимого диапазона!"));
    // The application's general error report: the message alone, under the title.
    EXPECT_EQ(messages.records()[0].caption, QGuiApplication::applicationDisplayName());
}

} // namespace
