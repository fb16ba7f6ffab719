// Appointment schedule: slot series, the overlap and booking rules with
// their messages, the weekly roll, a shorter cycle, and the patient's name
// with the age word.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

#include <QTime>

namespace {

using platform::db::Error;
using schema::testing::MainSchemaTest;

// Checks the appointment schedule that triggers and procedures maintain: cutting a span into
// slots, refusing overlaps and forbidden bookings with a set message, rolling past slots forward
// and shortening the cycle. SetUp reads a Monday from the database, adds two doctors and creates a
// schedule element for the first. Slots belong to an element and a day, and nearly all days are
// offsets from that Monday, so the tests don't depend on the calendar date. A test usually sets
// the cycle, inserts slots and then books them. refusal turns a database error into its text, so
// allowed and refused statements are checked the same way.
class Schedule : public MainSchemaTest {
protected:
    void SetUp() override
    {
        // The base must run first, since the next line already queries db.
        MainSchemaTest::SetUp();
        monday = db.scalar("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY").toDate();
        row("DOCTORS").set("ID", 1).set("KOD", 101).set("LAST_NAME", "Петров").insert();
        row("DOCTORS").set("ID", 2).set("KOD", 102).set("LAST_NAME", "Сидоров").insert();
        element = newElement(1);
    }

    int newElement(int doctorId)
    {
        // The 0 is only a placeholder for the key, so the real one is looked up by subject
        // afterwards. The kind belongs in that lookup: '0' is a doctor and '1' a department, and
        // the two may share an ID.
        db.execute("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, ?, '0')", {doctorId});
        return db.scalar("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'",
                         {doctorId}).toInt();
    }

    // The two settings are independent: weeks is the length of the cycle in which slots may exist,
    // and horizon limits how far ahead a patient may be booked.
    void setCycle(int weeks, int horizon)
    {
        platform::db::testing::byHand(db, "UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = ?, ACC2 = ?", {weeks, horizon});
    }

    // An empty length makes one slot of the whole span. Times must be written as "hh:mm", since
    // QTime::fromString returns an invalid time for any other form.
    void insertSlots(int elem, const QDate &day, const char *from, const char *to, const QVariant &length)
    {
        db.execute("EXECUTE PROCEDURE SPE_SCHEDULE_INSERT(?, ?, ?, ?, ?, '0', '1', '0')",
                   {elem, day, QTime::fromString(from, "hh:mm"), QTime::fromString(to, "hh:mm"), length});
    }

    // Booking updates a slot that already exists, so the start must match one exactly; otherwise
    // no row changes. An empty patient cancels the booking.
    void book(int elem, const QDate &day, const char *start, const QVariant &patient, const QVariant &user)
    {
        platform::db::testing::byHand(db, "UPDATE SCHEDULE_DETAIL SET ID_PATIENT = ?, ID_USER = ? "
                   "WHERE ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?",
                   {patient, user, elem, day, QTime::fromString(start, "hh:mm")});
    }

    QStringList daySlots(int elem, const QDate &day)
    {
        QStringList out;
        for (const auto &r : db.query("SELECT START_TIME, END_TIME FROM SCHEDULE_DETAIL "
                                      "WHERE ID_ELEMENT = ? AND WORK_DATE = ? ORDER BY START_TIME",
                                      {elem, day}).rows)
            out << r[0].toTime().toString("hh:mm") + "-" + r[1].toTime().toString("hh:mm");
        return out;
    }

    // The message of the database error the statement raises, or "" when it succeeds.
    template <typename F>
    QString refusal(F &&statement)
    {
        // The statement comes in as a callable because it has to run inside this try block. Only
        // database errors are caught; any other exception ends the test.
        try {
            statement();
        } catch (const Error &e) {
            return e.message();
        }
        return {};
    }

    // Read from the database and not from the client's clock, so the tests and the procedures
    // agree on the week.
    QDate monday;
    // Schedule element of doctor 1, set in SetUp.
    int element = 0;
};

TEST_F(Schedule, SeriesCutsTheSpanIntoSlotsOfTheGivenLength)
{
    insertSlots(element, monday, "08:00", "09:00", QTime(0, 15));
    EXPECT_EQ(daySlots(element, monday), QStringList({"08:00-08:15", "08:15-08:30", "08:30-08:45", "08:45-09:00"}));

    insertSlots(element, monday.addDays(1), "08:00", "09:00", QTime(0, 25));
    // Slots start at 08:00 and 08:25. A third, from 08:50, would end at 09:15, past the span, so
    // it is left out and the last ten minutes stay uncovered.
    EXPECT_EQ(daySlots(element, monday.addDays(1)), QStringList({"08:00-08:25", "08:25-08:50"}));

    // Without a length one slot covers the span; seconds are cut off.
    db.execute("EXECUTE PROCEDURE SPE_SCHEDULE_INSERT(?, ?, ?, ?, NULL, '0', '1', '0')",
               {element, monday.addDays(2), QTime(10, 0, 42), QTime(11, 30, 15)});
    EXPECT_EQ(daySlots(element, monday.addDays(2)), QStringList({"10:00-11:30"}));
}

TEST_F(Schedule, OverlapIsRefusedAndTouchingSlotsAreNot)
{
    insertSlots(element, monday, "08:00", "09:00", {});
    const QString busy = QString("Указанный период времени уже занят!");
    // Overlaps the existing slot by its last minute only; the next check does the same at its
    // first minute.
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday, "08:59", "09:30", {}); }).contains(busy));
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday, "07:30", "08:01", {}); }).contains(busy));
    // The new span encloses the old one, so neither of its ends lies inside it. A rule that tested
    // only the ends would let this through.
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday, "07:00", "10:00", {}); }).contains(busy));
    // The end of a slot does not belong to it, so a slot may start at the very minute another one
    // ends.
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday, "09:00", "09:30", {}); }).isEmpty());
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday, "07:30", "08:00", {}); }).isEmpty());
    // Another element's day is its own.
    EXPECT_TRUE(refusal([&] { insertSlots(newElement(2), monday, "08:00", "09:00", {}); }).isEmpty());
    // Outside this cycle (one week by default).
    EXPECT_TRUE(refusal([&] { insertSlots(element, monday.addDays(7), "08:00", "09:00", {}); })
                    .contains(QString("Указанная дата находится вне допустимого диапазона!")));
}

TEST_F(Schedule, BookingRules)
{
    // The slot's week lies inside the two-week cycle but past the one-week horizon, so inserting
    // works and only the booking is refused.
    setCycle(2, 1);
    patient(7);
    patient(8);
    const QDate day = monday.addDays(7 + 2);   // next week, within the cycle, beyond the horizon
    insertSlots(element, day, "08:00", "09:00", QTime(0, 30));
    EXPECT_TRUE(refusal([&] { book(element, day, "08:00", 7, 0); })
                    .contains(QString("Превышение даты ограничения записи на прием")));

    // Widening the horizon removes the first obstacle, so the same booking now fails on the next
    // rule, the missing user. User 0 is accepted below: only null counts as missing.
    setCycle(2, 2);
    EXPECT_TRUE(refusal([&] { book(element, day, "08:00", 7, QVariant()); })
                    .contains(QString("Не указан идентификатор пользователя!")));
    EXPECT_TRUE(refusal([&] { book(element, day, "08:00", 7, 0); }).isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG WHERE IDP = 7"), 1);

    // The same patient at an overlapping time with another doctor.
    const int other = newElement(2);
    // 08:15-08:45 overlaps the 08:00-08:30 slot patient 7 already holds. Creating the slot is
    // allowed because it belongs to another element; the conflict arises only when the same
    // patient is booked.
    insertSlots(other, day, "08:15", "08:45", {});
    EXPECT_TRUE(refusal([&] { book(other, day, "08:15", 7, 0); })
                    .contains(QString("Данный пациент уже записан на это время!")));

    platform::db::testing::byHand(db, "UPDATE SCHEDULE_DETAIL SET BLOCKED = '1' WHERE ID_ELEMENT = ? AND START_TIME = ?",
               {element, QTime(8, 30)});
    // Patient 8 has no other appointment, so the block is the only reason left to refuse.
    EXPECT_TRUE(refusal([&] { book(element, day, "08:30", 8, 0); })
                    .contains(QString("Данный рабочий день заблокирован!")));

    // A booked future slot cannot be deleted; cancelling drops its log row.
    EXPECT_TRUE(refusal([&] { db.execute("EXECUTE PROCEDURE SPE_SCHEDULE_DELETE(?, ?)", {element, day}); })
                    .contains(QString("Удалить нельзя - пациент(ы) записан(ы) на приём!")));
    book(element, day, "08:00", QVariant(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG"), 0);
    // The call that was refused above now succeeds, since no patient is left on that day; the
    // blocked slot goes as well.
    db.execute("EXECUTE PROCEDURE SPE_SCHEDULE_DELETE(?, ?)", {element, day});
    EXPECT_TRUE(daySlots(element, day).isEmpty());
}

TEST_F(Schedule, PastSlotsRollForwardByWholeCyclesAndComeBackFree)
{
    setCycle(2, 2);
    patient(7);
    // Slots can't be created in the past, so both start on permitted days and are moved back while
    // the update trigger is off.
    insertSlots(element, monday.addDays(8), "08:00", "08:30", {});
    insertSlots(element, monday.addDays(9), "08:00", "08:30", {});
    // Last week's booked slots, as a week passing leaves them.
    db.execute("ALTER TRIGGER SCHEDULE_DETAIL_BU INACTIVE");
    platform::db::testing::byHand(db, "UPDATE SCHEDULE_DETAIL SET WORK_DATE = ?, ID_PATIENT = 7, ID_USER = 0, FORE = '1' "
               "WHERE WORK_DATE = ?", {monday.addDays(-3), monday.addDays(8)});
    platform::db::testing::byHand(db, "UPDATE SCHEDULE_DETAIL SET WORK_DATE = ? WHERE WORK_DATE = ?",
               {monday.addDays(-15), monday.addDays(9)});
    db.execute("ALTER TRIGGER SCHEDULE_DETAIL_BU ACTIVE");

    // Any reading procedure rolls first.
    db.query("SELECT * FROM SPS_SCHEDULE_DOCTOR(?, ?)", {element, monday});
    // Days -3 and -15 from Monday must land in the current two weeks. -3 + 14 gives 11. -15 + 14
    // gives -1, still before Monday, so another 14 days bring it to 13. A rolled slot loses its
    // patient, its user and its FORE mark.
    const auto r = db.query("SELECT WORK_DATE, ID_PATIENT, ID_USER, FORE FROM SCHEDULE_DETAIL ORDER BY WORK_DATE");
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][0].toDate(), monday.addDays(11));   // one cycle of 14 days on
    EXPECT_TRUE(r.rows[0][1].isNull());
    EXPECT_TRUE(r.rows[0][2].isNull());
    EXPECT_EQ(r.rows[0][3].toString(), QString("0"));
    EXPECT_EQ(r.rows[1][0].toDate(), monday.addDays(13));   // two cycles on
}

TEST_F(Schedule, ShorterCycleDropsTheWeeksBeyondUnlessSomeoneIsBooked)
{
    setCycle(2, 2);
    patient(7);
    insertSlots(element, monday.addDays(1), "08:00", "08:30", {});
    // Day 9 falls in the second week, the one a one-week cycle would drop.
    insertSlots(element, monday.addDays(9), "08:00", "08:30", {});
    book(element, monday.addDays(9), "08:00", 7, 0);
    EXPECT_TRUE(refusal([&] { platform::db::testing::byHand(db, "UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 1"); })
                    .contains(QString("Удалить нельзя - пациент(ы) записан(ы) на приём!")));
    // The refusal undoes the whole update, so the setting still reads 2 weeks.
    EXPECT_EQ(db.scalar("SELECT SCHEDULE_LOOP FROM SYSTEM_OPTIONS").toInt(), 2);

    book(element, monday.addDays(9), "08:00", QVariant(), 0);
    platform::db::testing::byHand(db, "UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 1");
    // Only the slot in the first week is left; the second week's went without further notice once
    // its booking was cancelled.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEDULE_DETAIL"), 1);
}

TEST_F(Schedule, DoctorDayShowsGapsAndPatientNamesWithTheAgeWord)
{
    const QDate today = QDate::currentDate();
    // Russian picks the word by the last digit: 21 takes "год", 23 "года" and 25 "лет". 11 and 12
    // are exceptions that take "лет" despite ending in 1 and 2.
    const struct {
        int years;
        const char *word;
    } ages[] = {{21, " год)"}, {23, " года)"}, {25, " лет)"}, {11, " лет)"}, {12, " лет)"}, {1, " год)"}};
    int idp = 10;
    for (const auto &a : ages) {
        // The extra day back puts the birthday safely behind today, so the full number of years is
        // reached whenever the test runs.
        row("PATIENT").set("IDP", ++idp).set("LAST_NAME", "Иванов").set("FIRST_NAME", "Иван")
            .set("MIDDLE_NAME", "Ильич").set("BIRTHDAY", today.addYears(-a.years).addDays(-1)).insert();
        EXPECT_EQ(db.scalar("SELECT PATIENT_NAME FROM SPE_SCHEDULE_PATIENT(?)", {idp}).toString(),
                  QString("Иванов И.И. (%1%2").arg(a.years).arg(QString::fromUtf8(a.word)));
    }
    EXPECT_TRUE(db.scalar("SELECT PATIENT_NAME FROM SPE_SCHEDULE_PATIENT(999)").isNull());

    insertSlots(element, monday, "08:00", "08:15", {});
    insertSlots(element, monday, "08:30", "08:45", {});
    const auto day = db.query("SELECT START_TIME, END_TIME, PATIENT_NAME FROM SPS_SCHEDULE_DOCTOR(?, ?)",
                              {element, monday});
    // Two stored slots give three rows: the free time between 08:15 and 08:30 is returned as a row
    // of its own, with the word for a break in place of a patient.
    ASSERT_EQ(day.rows.size(), 3);
    EXPECT_EQ(day.rows[1][0].toTime(), QTime(8, 15));
    EXPECT_EQ(day.rows[1][1].toTime(), QTime(8, 30));
    EXPECT_EQ(day.rows[1][2].toString(), QString("Перерыв"));
}

TEST_F(Schedule, DepartmentDeleteTakesItsElementAndSlots)
{
    // ID and KOD differ because the schedule refers to a department by its ID, which is 5 here.
    row("DEPARTMENT").set("ID", 5).set("KOD", 50).set("NAME", "Терапия").insert();
    db.execute("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, 5, '1')");
    const int dept = db.scalar("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE SUBJ_KIND = '1'").toInt();
    insertSlots(dept, monday, "08:00", "09:00", QTime(0, 30));
    platform::db::testing::byHand(db, "DELETE FROM DEPARTMENT WHERE ID = 5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEDULE_MASTER WHERE SUBJ_KIND = '1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?", {dept}), 0);
    // Deleting the element also leaves a record of its key in SCHEDULE_DELET, under type 4.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEDULE_DELET WHERE TYP = 4 AND ID = ?", {dept}), 1);

    // The department no longer exists, so the insert that worked at the start of the test is now
    // refused.
    EXPECT_TRUE(refusal([&] {
        db.execute("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, 5, '1')");
    }).contains(QString("Указан несуществующий объект для расписания!")));
}

} // namespace
