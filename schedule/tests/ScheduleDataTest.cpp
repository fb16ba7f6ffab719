// The schedule's data layer on the fixture database: refusals reach the
// caller in the exception's own words and leave nothing changed or open;
// slot series, expansion and distribution; every read and reader runs.
#include "ScheduleFixture.h"
#include "platform/db/testing/ByHand.h"

#include "schedule/ScheduleShared.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <functional>

namespace {

using platform::db::ClientDataSet;

// Transactions of the module's attachment, the asking one included.
int openTransactions(platform::db::Connection &db)
{
    // Reading MON$TRANSACTIONS needs a transaction of its own, and the filter keeps only this
    // connection's rows. An idle connection therefore answers 1, not 0, and a higher number means
    // that an earlier call left something open.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS "
                                    "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
        .toInt();
}

// The cases run in table order on one database and build on each other, so they can't be reordered
// or dropped singly. The 11:00 slot added for "no user" is booked in the setup of the next case,
// and the two cases about deleting booked time have an empty setup because they rely on that
// booking.
TEST_F(ScheduleFixture, RefusalsComeInTheExceptionsOwnWordsAndChangeNothing)
{
    const QDate open = monday.addDays(8);      // next week: in the loop, open for booking
    const QDate closed = monday.addDays(15);   // the week ACC2: in the loop, closed for booking
    struct Case
    {
        const char *what;
        std::function<void()> setUp;
        std::function<void()> statement;
        QString expected;
    };
    // The lambdas capture by reference and run only in the loop below, so the table itself touches
    // no data. An empty setup means that the case starts from what the cases before it left.
    const Case cases[] = {
        {"overlapping period",
         [&] { addSlots(first, open, "09:00", "10:00"); },
         [&] { addSlots(first, open, "09:30", "10:30"); },
         QStringLiteral("Указанный период времени уже занят!")},
        {"the loop limit is checked before the block",
         [&] {
             // The day is both past the booking limit and blocked, so either rule could refuse.
             // Expecting the limit's text pins which of the two is checked first.
             addSlots(first, closed, "08:00", "08:30");
             data->BlockDay(first, closed);
         },
         [&] { data->Book(first, closed, at("08:00"), 7, 0); },
         QStringLiteral("Превышение даты ограничения записи на прием ")},
        {"blocked day",
         [&] {
             // This day is open for booking, so the limit does not apply and the block is the
             // reason left. The block outlives the case: a later setup has to lift it before it
             // uses the same day again.
             addSlots(second, open, "08:00", "08:30");
             data->BlockDay(second, open);
         },
         [&] { data->Book(second, open, at("08:00"), 7, 0); },
         QStringLiteral("Данный рабочий день заблокирован!")},
        {"no user",
         [&] { addSlots(first, open, "11:00", "11:30"); },
         [&] { data->Book(first, open, at("11:00"), 7, QVariant()); },
         QStringLiteral("Не указан идентификатор пользователя!")},
        {"the same patient at another element at an overlapping time",
         [&] {
             // The slot is still free because the case before was refused for its null user. User
             // 0 is accepted here, so 0 counts as a user and only a null one is missing.
             data->Book(first, open, at("11:00"), 7, 0);
             data->UnblockDay(second, open);
             // 11:15-11:45 shares fifteen minutes with the booking at 11:00-11:30. The start times
             // differ, so a check on equal starts alone would miss the clash.
             addSlots(second, open, "11:15", "11:45");
         },
         [&] { data->BookPreliminarily(second, open, at("11:15"), 7, 0); },
         QStringLiteral("Данный пациент уже записан на это время!")},
        {"booked slot deleted", [] {}, [&] { data->DeleteSlot(first, open, at("11:00"), shownSlot(first, open, at("11:00"))); },
         QStringLiteral("Удалить нельзя - пациент(ы) записан(ы) на приём!")},
        {"booked day deleted", [] {}, [&] { data->DeleteDay(first, open); },
         QStringLiteral("Удалить нельзя - пациент(ы) записан(ы) на приём!")},
        {"date beyond the loop", [] {}, [&] { addSlots(first, monday.addDays(21), "08:00", "09:00"); },
         QStringLiteral("Указанная дата находится вне допустимого диапазона!")},
        {"element of no doctor", [] {}, [&] { data->InsertElement(999, QStringLiteral("0"), QStringLiteral("1")); },
         QStringLiteral("Указан несуществующий объект для расписания!")},
    };
    // Flattens the whole slot table into one string, so that a single comparison notices a slot
    // added, removed, rebooked, blocked or marked. COALESCE is needed because joining a NULL makes
    // the whole entry NULL, and LIST skips NULLs: a free slot would drop out of the picture
    // unnoticed.
    const auto allSlots = [this] {
        return rows()
            .scalar(QStringLiteral("SELECT LIST(ID_ELEMENT || ' ' || WORK_DATE || ' ' || START_TIME || ' ' || "
                                   "COALESCE(CAST(ID_PATIENT AS VARCHAR(12)), '-') || BLOCKED || FORE, ';') "
                                   "FROM SCHEDULE_DETAIL"))
            .toString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // Taken after the setup, so that only what the refused statement does can make a
        // difference.
        const QString before = allSlots();
        // refusal gives back the exception's text, or an empty string when nothing was thrown, so
        // a statement that wrongly succeeds fails here too.
        EXPECT_EQ(refusal(c.statement), c.expected);
        EXPECT_FALSE(db().inTransaction());
        // The one transaction left is that of the counting query itself.
        EXPECT_EQ(openTransactions(db()), 1);
        EXPECT_EQ(allSlots(), before);
    }
}

TEST_F(ScheduleFixture, PeriodsAreCutIntoSlotsAndTouchingPeriodsAreAccepted)
{
    const QDate day = monday.addDays(9);
    // An hour cut by 25 minutes gives 09:00-09:25 and 09:25-09:50. The ten minutes left over are
    // too short for a slot and are dropped, not added as a shorter one.
    addSlots(first, day, "09:00", "10:00", QTime(0, 25));
    EXPECT_EQ(daySlots(first, day), (QStringList{"09:00-09:25", "09:25-09:50"}));
    // Starts exactly where the earlier period ended, which is no overlap. With no slot length
    // given, the period becomes one slot.
    addSlots(first, day, "10:00", "11:00");
    EXPECT_EQ(daySlots(first, day), (QStringList{"09:00-09:25", "09:25-09:50", "10:00-11:00"}));
}

// Weeks count from 0 at monday, so days 1 and 8 lie in weeks 0 and 1. Expanding from two weeks to
// five fills week 2 from week 0, week 3 from week 1 and week 4 from week 0 again, on the same
// weekday: day 15 gets the 08:00 slot, day 22 the 09:00 one and day 29 the 08:00 one.
TEST_F(ScheduleFixture, ExpansionRepeatsTheOldWeeksInTurn)
{
    setLoop(2, 2);
    addSlots(first, monday.addDays(1), "08:00", "08:30");
    addSlots(first, monday.addDays(8), "09:00", "09:30");
    const ScheduleLoopSettings settings = data->ReadLoopSettings();
    // The settings just read go along as the last argument, because the save is refused if the
    // stored ones have changed since. The longer loop is saved before the expansion, as slots
    // dated beyond the loop are refused.
    data->SaveLoopSettings(5, settings.acc2, settings);
    EXPECT_EQ(data->ReadLoop(), 5);
    data->Expand(2, 5);
    EXPECT_EQ(daySlots(first, monday.addDays(15)), QStringList{"08:00-08:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(22)), QStringList{"09:00-09:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(29)), QStringList{"08:00-08:30"});
}

// The three slots sit on one weekday of weeks 0, 1 and 2 at different times, so the time found on
// a day tells which week it came from.
TEST_F(ScheduleFixture, DistributionCopiesAWeekForwardAndFromTheLastWeekChangesNothing)
{
    addSlots(first, monday.addDays(2), "08:00", "08:30");
    addSlots(first, monday.addDays(9), "10:00", "10:30");
    addSlots(first, monday.addDays(16), "12:00", "12:30");
    // Week 2 is the last one and has nothing after it to receive a copy; both later days keep
    // their own slots.
    data->Distribute(first, 2);
    EXPECT_EQ(daySlots(first, monday.addDays(9)), QStringList{"10:00-10:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(16)), QStringList{"12:00-12:30"});

    // From week 0 the copy reaches both following weeks and replaces what they held: the 10:00 and
    // 12:00 slots are gone, not joined by the 08:00 one.
    data->Distribute(first, 0);
    EXPECT_EQ(daySlots(first, monday.addDays(9)), QStringList{"08:00-08:30"});
    EXPECT_EQ(daySlots(first, monday.addDays(16)), QStringList{"08:00-08:30"});
}

// One long scenario: the slots, flags and booking made at the top are what the numbers further
// down count, so a change to the setup shifts several expectations at once.
TEST_F(ScheduleFixture, EveryReadAndReaderRuns)
{
    const QDate day = monday.addDays(8);
    addSlots(first, day, "09:00", "10:00", QTime(0, 30));
    // The flags in braces are those the caller saw. They must match the stored ones or the change
    // is refused, hence the 0, 1, 0 of a newly added slot.
    data->ChangeSlotFlags(first, day, at("09:30"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                          {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")});
    data->BookPreliminarily(first, day, at("09:00"), 7, 0);
    data->Confirm(first, day, at("09:00"), 7, 0);
    // Links user 0 to the first element, which is what UserElement(0) has to find below.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE USERS SET IDR = ? WHERE ID_USERS = 0"), {first});

    EXPECT_EQ(data->ElementCount(), 2);
    EXPECT_EQ(data->UserElement(0), first);
    EXPECT_EQ(data->PatientBookingsByUser(7, 0), 1);
    EXPECT_EQ(data->SlotPatient(first, day, at("09:00")).toInt(), 7);
    EXPECT_TRUE(data->SlotPatient(first, day, at("09:30")).isNull());
    // 09:10 lies inside the first slot, so the next start is 09:30. After 09:40 no slot starts
    // that day, and the answer is an invalid time instead of an error.
    EXPECT_EQ(data->NextStart(first, day, at("09:10")), at("09:30"));
    EXPECT_FALSE(data->NextStart(first, day, at("09:40")).isValid());
    // Counts the 09:30 slot reserved above; the booked one at 09:00 does not add to it.
    EXPECT_EQ(data->BlockedOrReservedCount(first, day), 1);
    EXPECT_TRUE(data->ElementSubject(first).contains(QStringLiteral("Врачев1")));
    EXPECT_EQ(data->ReadPatient(7)->lastName, QStringLiteral("Петров"));
    EXPECT_FALSE(data->ReadPatient(8).has_value());
    EXPECT_EQ(data->ServerDate(), QDate::currentDate());
    EXPECT_FALSE(data->DistrictElement(7).has_value());
    EXPECT_FALSE(data->ScheduleScript().isEmpty());

    // A single data set is reopened by each reader, and count looks at whatever was opened last,
    // so each check has to follow its own open directly.
    ClientDataSet ds;
    const auto count = [&ds] { return ds.RecordCount(); };
    data->OpenElements(ds);
    EXPECT_EQ(count(), 2);
    data->OpenAbsent(ds);
    EXPECT_EQ(count(), 0);
    data->OpenEditorWeek(ds, 1, 1);
    EXPECT_EQ(count(), 2);
    data->OpenDoctorDay(ds, first, day);
    EXPECT_EQ(count(), 2);
    data->OpenDoctorSummary(ds, first, day);
    EXPECT_EQ(count(), 1);
    data->OpenRegistratorDay(ds, day);
    EXPECT_EQ(count(), 2);
    data->OpenPatientSummary(ds, 7);
    EXPECT_EQ(count(), 1);

    // The other element takes the day, then the first gives it up.
    data->CopyDay(first, day, second, day.addDays(1));
    EXPECT_EQ(daySlots(second, day.addDays(1)), (QStringList{"09:00-09:30", "09:30-10:00"}));
    // The order matters: a slot or a day with a patient on it can't be deleted, so the booking
    // goes first. DeleteDay then removes the 09:30 slot that is left.
    data->Cancel(first, day, at("09:00"), 7, 0);
    // Read again after the cancellation, because DeleteSlot refuses when the slot no longer
    // matches what was shown; a copy from before would still carry the patient.
    data->DeleteSlot(first, day, at("09:00"), shownSlot(first, day, at("09:00")));
    data->DeleteDay(first, day);
    EXPECT_TRUE(daySlots(first, day).isEmpty());
    // The second argument is the new value and the third the one the caller read. The element goes
    // from 1 to 0 here and back to 1 in the replacement, so the deletion after it has to name 1.
    data->PublishElement(first, QStringLiteral("0"), QStringLiteral("1"));
    data->ReplaceElementSubject(first, 1, QStringLiteral("0"), QStringLiteral("1"), data->ReadElement(first));
    data->DeleteElement(first, QStringLiteral("1"));
    EXPECT_EQ(data->ElementCount(), 1);
}

TEST_F(ScheduleFixture, AnEmptyPatientTableMakesTheServerDateDiffer)
{
    EXPECT_FALSE(WorkstationDateDiffers(*data));
    EXPECT_TRUE(messages.texts().isEmpty());

    // With no patient rows the server date comes back as 30.12.1899, the date the message quotes,
    // so the workstation's date can't agree with it.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM PATIENT"));
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(WorkstationDateDiffers(*data, today));
    // Stops the test when the count is wrong, since the lines below index the first record.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Дата на Вашем компьютере (") + today.toString(QStringLiteral("dd.MM.yyyy"))
                  + QStringLiteral(") отличается от даты на сервере (30.12.1899)\r\nОбратитесь с системному администратору!"));
}

} // namespace

namespace {

// Each write of a row a person edits in the schedule, from a window that
// read the row before another desk changed a column of it or deleted it:
// refused with the window's text, the other desk's row kept.
TEST_F(ScheduleFixture, WritesOverAnotherDesksChangeAreRefused)
{
    const QDate day = monday.addDays(8);
    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(mainDb->params());
    const ScheduleSlotFlags flagsRead{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")};
    const QString slotChanged = ScheduleData::SlotChangedText();
    const QString elementChanged = ScheduleData::ElementChangedText();
    // The table's lambdas hold references to these variables, and the loop refills them for each
    // case before the write runs. They have to be declared before the table and outlive it.
    int elem = 0, doctor = 10;
    ScheduleLoopSettings settings;
    ScheduleElementRow elementRead;
    struct Case
    {
        const char *name;
        bool booked;  // patient 7 booked preliminarily on 09:00 first
        std::function<void()> write;
        const char *otherDesk;  // "?": the element
        QString text;
        const char *stored;  // the other desk's row afterwards ("?": the element)
        const char *expected;
    };
    // The expected values tell whose write survived. In the first case "01" means that the other
    // desk's special flag stayed and this desk's reservation was not stored. In the confirm case
    // the second 0 shows the preliminary mark gone as well, though the other desk's statement sets
    // only patient and user.
    const Case cases[] = {
        {"flags, a flag changed", false, [&] {
             data->ChangeSlotFlags(elem, day, at("09:00"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                   flagsRead);
         }, "UPDATE SCHEDULE_DETAIL SET CPECIALZ = '1' WHERE ID_ELEMENT = ?", slotChanged,
         "SELECT RESERVED || CPECIALZ FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", "01"},
        {"flags, the slot deleted", false, [&] {
             data->ChangeSlotFlags(elem, day, at("09:00"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                   flagsRead);
         }, "DELETE FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", slotChanged,
         "SELECT COUNT(*) FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", "0"},
        {"confirm, the booking cancelled", true, [&] { data->Confirm(elem, day, at("09:00"), 7, 0); },
         "UPDATE SCHEDULE_DETAIL SET ID_PATIENT = NULL, ID_USER = 0 WHERE ID_ELEMENT = ?", slotChanged,
         "SELECT COALESCE(ID_PATIENT, 0) || ':' || FORE FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", "0:0"},
        {"cancel, cancelled meanwhile", true, [&] { data->Cancel(elem, day, at("09:00"), 7, 0); },
         "UPDATE SCHEDULE_DETAIL SET ID_PATIENT = NULL, ID_USER = 0 WHERE ID_ELEMENT = ?", slotChanged,
         "SELECT COALESCE(ID_PATIENT, 0) FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", "0"},
        {"publish, hidden meanwhile", false,
         [&] { data->PublishElement(elem, QStringLiteral("0"), QStringLiteral("1")); },
         "UPDATE SCHEDULE_MASTER SET INTERNET = '0' WHERE ID_ELEMENT = ?", elementChanged,
         "SELECT INTERNET FROM SCHEDULE_MASTER WHERE ID_ELEMENT = ?", "0"},
        {"replace, published meanwhile", false,
         [&] { data->ReplaceElementSubject(elem, 1, QStringLiteral("0"), QStringLiteral("1"), elementRead); },
         "UPDATE SCHEDULE_MASTER SET INTERNET = '0' WHERE ID_ELEMENT = ?", elementChanged,
         "SELECT INTERNET FROM SCHEDULE_MASTER WHERE ID_ELEMENT = ?", "0"},
        {"replace, the element deleted", false,
         [&] { data->ReplaceElementSubject(elem, 1, QStringLiteral("0"), QStringLiteral("1"), elementRead); },
         "DELETE FROM SCHEDULE_MASTER WHERE ID_ELEMENT = ?", elementChanged,
         "SELECT COUNT(*) FROM SCHEDULE_MASTER WHERE ID_ELEMENT = ?", "0"},
        {"settings, changed meanwhile", false, [&] { data->SaveLoopSettings(4, 2, settings); },
         "UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 5", ScheduleData::SettingsChangedText(),
         "SELECT SCHEDULE_LOOP FROM SYSTEM_OPTIONS", "5"},
    };
    // The settings statement has no placeholder, so the element is bound only where the text
    // contains one.
    const auto run = [](platform::db::Connection &c, const QString &sql, int key) {
        if (sql.contains(QLatin1Char('?')))
            platform::db::testing::byHand(c, sql, {key});
        else
            platform::db::testing::byHand(c, sql);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an element of its own, for doctors 11, 12 and so on, because the other
        // desk deletes slots or the element itself in some cases and all use the same day and
        // time.
        elem = element(++doctor);
        // Set anew each time, as the settings case overwrites the loop length.
        setLoop(3, 2);
        addSlots(elem, day, "09:00", "09:30");
        if (c.booked)
            data->BookPreliminarily(elem, day, at("09:00"), 7, 0);
        // What the windows read.
        settings = data->ReadLoopSettings();
        elementRead = data->ReadElement(elem);
        // The other desk writes between this desk's read and its write; earlier, the values read
        // would already match and nothing would be refused.
        run(other, QString::fromLatin1(c.otherDesk), elem);
        try {
            c.write();
            // Records the failure without throwing, so the stored row is still checked afterwards.
            ADD_FAILURE() << "not refused";
        } catch (const platform::db::Error &e) {
            // The kind is checked besides the text, which is why the exception is caught here and
            // not through refusal.
            EXPECT_EQ(e.kind(), platform::db::ErrorKind::UpdateConflict);
            EXPECT_EQ(e.message(), c.text);
        }
        const QString check = QString::fromLatin1(c.stored);
        const QVariant now = check.contains(QLatin1Char('?')) ? scalar(check, {elem}) : scalar(check);
        EXPECT_EQ(now.toString().trimmed(), QString::fromLatin1(c.expected));
    }
    other.disconnect();
}

} // namespace
