// Patient deletion and its cascade, policy-number maintenance.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <QTime>

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;
// Checks what the database does by itself when a patient is struck off, deleted or given a new
// key, and how two stored procedures shorten or pad policy numbers. The tests seed rows through
// the fixture, send an UPDATE or DELETE or run a procedure, and read the tables back.
// fillDependents writes a row to nine tables for one patient, while dependents adds up the rows of
// eight of them. CALLSHOME is left out of the sum because its rows outlive a deletion. After a
// fill, a sum of 8 therefore means everything was kept and 0 means everything was removed.
class Patients : public MainSchemaTest {
protected:
    // One row in each kind of table a real deletion must empty.
    void fillDependents(int idp)
    {
        // Visit and diagnosis keys are ten times the patient's, so two filled patients never share
        // a key: patient 1 gets 10 and patient 2 gets 20.
        visit(idp * 10, idp, QDate(2024, 3, 1));
        diagnosis(idp * 10, idp * 10, idp, "I10");
        row("PATIENT_CONST_PARAMS").set("IDP", idp).set("EDUCATION_TYPE", "Высшее").insert();
        row("SERVICES").set("IDS", idp).set("PATIENT_ID", idp).insert();
        row("DISPENSARY").set("ID", idp).set("IDP", idp).set("MKB", "I10").insert();
        row("STACIONAR").set("IDH", idp).set("IDP", idp).insert();
        row("SMP_CALLS").set("ID_SMP_CALLS", idp).set("PATIENT_ID", idp).insert();
        row("MEDOSM").set("ID", idp).set("IDP", idp).insert();
        row("CALLSHOME").set("IDC", idp).set("IDP", idp).insert();
    }

    int dependents(int idp)
    {
        // RDB$DATABASE holds exactly one row, so the eight subqueries come back as a single
        // number. A table added to the sum also needs a row in fillDependents and a new expected
        // total in the tests.
        return count("SELECT (SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = :P)"
                     " + (SELECT COUNT(*) FROM DISEASES WHERE PATIENT_ID = :P)"
                     " + (SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = :P)"
                     " + (SELECT COUNT(*) FROM SERVICES WHERE PATIENT_ID = :P)"
                     " + (SELECT COUNT(*) FROM DISPENSARY WHERE IDP = :P)"
                     " + (SELECT COUNT(*) FROM STACIONAR WHERE IDP = :P)"
                     " + (SELECT COUNT(*) FROM SMP_CALLS WHERE PATIENT_ID = :P)"
                     " + (SELECT COUNT(*) FROM MEDOSM WHERE IDP = :P) FROM RDB$DATABASE",
                     {{"P", idp}});
    }
};

TEST_F(Patients, DeleteWithDateStrikesOffAndKeepsEverything)
{
    patient(1);
    fillDependents(1);
    platform::db::testing::byHand(db, "UPDATE PATIENT SET DATE_DELETE = ? WHERE IDP = ?", {QDate(2024, 5, 1), 1});
    EXPECT_EQ(db.scalar("SELECT DATE_DELETE FROM PATIENT WHERE IDP = 1").toDate(), QDate(2024, 5, 1));
    EXPECT_EQ(dependents(1), 8);
}

TEST_F(Patients, DeleteWithoutDateRemovesThePatientsRowsOnly)
{
    patient(1);
    patient(2);
    fillDependents(1);
    // Patient 2 is the control: a cascade that forgot to filter by patient would empty these rows
    // too.
    fillDependents(2);
    platform::db::testing::byHand(db, "DELETE FROM PATIENT WHERE IDP = ?", {1});
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT WHERE IDP = 1"), 0);
    EXPECT_EQ(dependents(1), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLSHOME WHERE IDP = 1"), 1); // calls stay
    EXPECT_EQ(dependents(2), 8);
}

TEST_F(Patients, DeletingAStruckOffPatientRemovesOnlyThePatientRow)
{
    patient(1);
    fillDependents(1);
    platform::db::testing::byHand(db, "UPDATE PATIENT SET DATE_DELETE = '2024-01-01' WHERE IDP = 1");
    platform::db::testing::byHand(db, "DELETE FROM PATIENT WHERE IDP = ?", {1});
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT"), 0);
    // With DATE_DELETE already set, the deletion leaves all eight rows in place; the same data
    // without the date ends at 0 in the test above.
    EXPECT_EQ(dependents(1), 8);
}

TEST_F(Patients, DeletionFreesFutureAppointmentsOnly)
{
    patient(1);
    // Slots are written as they stand; the schedule's own triggers would
    // refuse a booking in the past.
    for (const char *t : {"SCHEDULE_MASTER_BI", "SCHEDULE_DETAIL_BI", "SCHEDULE_DETAIL_BU"})
        db.execute(QString("ALTER TRIGGER %1 INACTIVE").arg(t));
    row("USERS").set("ID_USERS", 901).set("LOGIN_NAME", "REG").set("USER_TYPE_ID", 2).insert();
    row("SCHEDULE_MASTER").set("ID_ELEMENT", 1).set("ID_SUBJECT", 1).set("SUBJ_KIND", "0").insert();
    auto slot = [&](QDate day, QTime start) {
        row("SCHEDULE_DETAIL").set("ID_ELEMENT", 1).set("WORK_DATE", day).set("START_TIME", start)
            .set("END_TIME", start.addSecs(900)).set("RESERVED", "0").set("FORE", "0")
            .set("ID_PATIENT", 1).set("ID_USER", 901).insert();
    };
    const QDate today = QDate::currentDate();
    // A start at 00:00 is never later than the current time, so this slot counts as begun at
    // whatever hour the test runs.
    slot(today, QTime(0, 0));
    slot(today.addDays(1), QTime(9, 0));
    // Freeing a slot is itself an update of SCHEDULE_DETAIL, so the update trigger has to be live
    // again before the patient is deleted. The two insert triggers can stay off, as no more slots
    // are added.
    db.execute("ALTER TRIGGER SCHEDULE_DETAIL_BU ACTIVE");

    platform::db::testing::byHand(db, "DELETE FROM PATIENT WHERE IDP = ?", {1});

    auto r = db.query("SELECT WORK_DATE, ID_PATIENT FROM SCHEDULE_DETAIL ORDER BY WORK_DATE");
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][1].toInt(), 1);   // this morning's slot stays booked
    EXPECT_TRUE(r.rows[1][1].isNull());   // tomorrow's is free again
}

TEST_F(Patients, PolicyNumbersShortenedBySixByInsurer)
{
    struct Case { int idp; QVariant company; QString number; QString expected; };
    // Six leading zeros are cut for insurer 150 and for no insurer at all. For insurer 12 the last
    // six digits are kept even though the first six are not zeros: 987654123456 becomes 123456.
    // The last case has neither, so it must come back unchanged.
    const Case cases[] = {
        {1, 150, "000000123456", "123456"},
        {2, QVariant(), "000000123456", "123456"},
        {3, 12, "987654123456", "123456"},
        {4, 150, "000000012345", "012345"},  // seven zeros keep one
        {5, 150, "120000000001", "120000000001"},
    };
    for (const Case &c : cases)
        row("PATIENT").set("IDP", c.idp).set("COMPANY_KOD", c.company).set("POLICY_NUM", c.number).insert();
    visit(10, 3, QDate(2024, 1, 1));
    // The same procedure also shortens the number stored on a visit.
    platform::db::testing::byHand(db, "UPDATE VISITS SET POLNUM = '000000654321', COMP = 200 WHERE IDV = 10");

    db.execute("EXECUTE PROCEDURE SET_POLICE_NUM_6");
    for (const Case &c : cases)
        EXPECT_EQ(db.scalar("SELECT POLICY_NUM FROM PATIENT WHERE IDP = ?", {c.idp}).toString(), c.expected)
            << "patient " << c.idp;
    EXPECT_EQ(db.scalar("SELECT POLNUM FROM VISITS WHERE IDV = 10").toString(), QString("654321"));
}

TEST_F(Patients, PolicyNumbersPaddedToTwelve)
{
    // The text has nine characters but the result is 4, because counting ends at the space.
    EXPECT_EQ(db.scalar("SELECT F_LENGTH FROM LENGTH_POLICE('1234 5678')").toInt(), 4);
    EXPECT_EQ(db.scalar("SELECT F_LENGTH FROM LENGTH_POLICE('123456789012')").toInt(), 12);

    row("PATIENT").set("IDP", 1).set("POLICY_NUM", "123456").insert();
    row("PATIENT").set("IDP", 2).set("POLICY_NUM", "123456789012").insert();
    // No policy number is given here, and the padding turns that into twelve zeros instead of
    // leaving it null.
    row("PATIENT").set("IDP", 3).insert();
    db.execute("EXECUTE PROCEDURE SET_POLICE_NUM_CHAR");
    auto r = db.query("SELECT POLICY_NUM FROM PATIENT ORDER BY IDP");
    EXPECT_EQ(r.rows[0][0].toString(), QString("000000123456"));
    EXPECT_EQ(r.rows[1][0].toString(), QString("123456789012"));
    EXPECT_EQ(r.rows[2][0].toString(), QString("000000000000"));
}

TEST_F(Patients, KeyChangeMovesTheRowsWhenTriggerActive)
{
    patient(1);
    visit(10, 1, QDate(2024, 1, 1));
    row("DISPENSARY").set("ID", 1).set("IDP", 1).insert();
    platform::db::testing::byHand(db, "UPDATE PATIENT SET IDP = 2 WHERE IDP = 1");
    // count is used here to read one integer: the patient key the visit now carries.
    EXPECT_EQ(count("SELECT PATIENT_ID FROM VISITS WHERE IDV = 10"), 2);
    EXPECT_EQ(count("SELECT IDP FROM DISPENSARY WHERE ID = 1"), 2);
}

} // namespace
