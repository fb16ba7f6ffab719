// Users, rights, options and branch support; the rows a new database starts with.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

#include <QTime>

namespace {

using schema::testing::MainSchemaTest;
using Users = MainSchemaTest;

TEST_F(Users, NewDatabaseHoldsTheSeedRows)
{
    EXPECT_EQ(count("SELECT COUNT(*) FROM USER_TYPES WHERE ID_USER_TYPE BETWEEN 0 AND 4"), 5);
    const auto admin = db.query("SELECT ID_USERS, USER_TYPE_ID, PASSWORD_NAME FROM USERS");
    ASSERT_EQ(admin.rows.size(), 1);
    EXPECT_EQ(admin.rows[0][0].toInt(), 0);
    EXPECT_EQ(admin.rows[0][1].toInt(), 0);
    // ADMIN starts with no password name stored, and the check asks for NULL itself.
    EXPECT_TRUE(admin.rows[0][2].isNull());
    EXPECT_EQ(db.scalar("SELECT LOGIN_NAME FROM USERS").toString(), QString("ADMIN"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM USER_RIGHTS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_OPTIONS"), 1);
    // A NULL text makes the comparison unknown, so such a row drops out of the count too. The
    // result is 11 only when the texts are really filled in.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_FOR_LOCALIZE_2_5 WHERE ID BETWEEN 1 AND 11 "
                    "AND WIN1251_TEXT <> ''"), 11);
    // The roots the windows rely on, and keys drawn after them do not collide.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = 0 AND N_LEFT = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TREEUSL WHERE ID_REF = 1 AND N_LEFT = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REFERENCE WHERE N_LEFT = 1"), 1);
    // The three calls name the parent in different ways: the 1 for REF_INS is the root's key, the
    // 1 for REFERENCE_INS is the root's N_LEFT, and the 0 for DH_TEZAURUS_TREE_INS is again a key.
    // No call gives a key for the new node, so a generator still standing at or below a seeded key
    // would draw a duplicate and the insert would throw.
    EXPECT_NO_THROW(db.execute("EXECUTE PROCEDURE REF_INS(NULL, 1, 'a', 0)"));
    EXPECT_NO_THROW(db.execute("EXECUTE PROCEDURE REFERENCE_INS(1, 'a', NULL)"));
    EXPECT_NO_THROW(db.execute("EXECUTE PROCEDURE DH_TEZAURUS_TREE_INS(NULL, 0, 'a', 0, 0, 1)"));
}

TEST_F(Users, DeletingAUserTakesRightsAndInitialValuesAndKeepsBookedPatients)
{
    db.execute("INSERT INTO USERS (ID_USERS, LOGIN_NAME, USER_TYPE_ID, FIO) VALUES (5, 'REG', 2, 'Регистратор')");
    db.execute("INSERT INTO USER_RIGHTS (ID_USER_RIGHTS, PAT_EDIT) VALUES (5, 1)");
    db.execute("EXECUTE PROCEDURE INITIAL_INS(5)");
    // User 0 gets initial values as well, as a control: his row must outlive the deletion of user
    // 5.
    db.execute("EXECUTE PROCEDURE INITIAL_INS(0)");
    patient(7);
    row("DOCTORS").set("ID", 1).set("KOD", 1).insert();
    platform::db::testing::byHand(db, "UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 2, ACC2 = 2");
    db.execute("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND) VALUES (0, 1, '0')");
    // The day is counted from the date the database returns, not from a fixed one. If that is
    // Monday the 4th, the slot falls on Tuesday the 12th.
    const QDate day = db.scalar("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY").toDate().addDays(8);
    // The insert passed 0 for ID_ELEMENT, but the slot has to name the key the row really holds,
    // so it is read back instead of assumed.
    const int element = db.scalar("SELECT ID_ELEMENT FROM SCHEDULE_MASTER").toInt();
    db.execute("EXECUTE PROCEDURE SPE_SCHEDULE_INSERT(?, ?, ?, ?, NULL, '0', '1', '0')",
               {element, day, QTime(8, 0), QTime(8, 30)});
    // The slot must name user 5 before he is deleted, otherwise the NULL expected in ID_USER at
    // the end would prove nothing.
    platform::db::testing::byHand(db, "UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 7, ID_USER = 5");

    // As the users' window deletes one: the user, then his initial values.
    platform::db::testing::byHand(db, "DELETE FROM USERS WHERE ID_USERS = 5");
    platform::db::testing::byHand(db, "DELETE FROM INITIAL WHERE USER_ID = 5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 5"), 0);
    // No statement here deletes from USER_RIGHTS. The row goes as a result of deleting the user,
    // unlike the initial values, which need their own DELETE.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USER_RIGHTS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = 5"), 0);
    // This also shows that INITIAL_INS writes 0 into both columns: a NULL there would not match "=
    // 0", and the count would be 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = 0 AND AUTO_KOD = 0 AND DEAL_DAMAGE = 0"), 1);
    const auto slot = db.query("SELECT ID_PATIENT, ID_USER FROM SCHEDULE_DETAIL");
    // The booked slot outlives the user who made it. The patient stays in it and only the
    // reference to the user is cleared.
    EXPECT_EQ(slot.rows[0][0].toInt(), 7);
    EXPECT_TRUE(slot.rows[0][1].isNull());
}

TEST_F(Users, BranchGeneratorsAreSetOnceAndStaySetAfterARollback)
{
    // The explicit transaction is there to be rolled back. Firebird generators stand outside
    // transaction control, so the values set inside it remain.
    db.startTransaction();
    db.execute("EXECUTE PROCEDURE SET_FILIAL_GENERATORS");
    db.rollback();
    // GEN_ID with a step of 0 reads the generator without moving it, so these checks do not use up
    // keys.
    EXPECT_EQ(db.scalar("SELECT GEN_ID(GEN_IDP, 0) FROM RDB$DATABASE").toLongLong(), 1500000000LL);
    EXPECT_EQ(db.scalar("SELECT GEN_ID(GEN_MO_ID, 0) FROM RDB$DATABASE").toLongLong(), 1500000000LL);

    // Drawing one patient key moves GEN_IDP from 1500000000 to 1500000001, which gives the second
    // call below something to spoil.
    EXPECT_EQ(db.scalar("SELECT F_ID FROM PATIENT_GEN_ID").toLongLong(), 1500000001LL);
    // A repeated call must leave a generator that is already set. Putting GEN_IDP back to
    // 1500000000 would make the next patient key 1500000001 again, a duplicate of the one just
    // drawn.
    db.execute("EXECUTE PROCEDURE SET_FILIAL_GENERATORS");
    EXPECT_EQ(db.scalar("SELECT GEN_ID(GEN_IDP, 0) FROM RDB$DATABASE").toLongLong(), 1500000001LL);
    EXPECT_EQ(db.scalar("SELECT GEN_ID(GEN_VISIT_ID, 0) FROM RDB$DATABASE").toLongLong(), 1500000000LL);
}

TEST_F(Users, RightsBuildClinicSelectionAndLocalizedTexts)
{
    db.execute("INSERT INTO USERS (ID_USERS, LOGIN_NAME, USER_TYPE_ID) VALUES (3, 'STAT', 3)");
    db.execute("INSERT INTO USERS (ID_USERS, LOGIN_NAME, USER_TYPE_ID) VALUES (4, 'LAB', 4)");
    // The seeded types run from 0 to 4, so type 9 has no row in USER_TYPES. The insert still
    // succeeds, and it is the rights build that has to pass this user over.
    db.execute("INSERT INTO USERS (ID_USERS, LOGIN_NAME, USER_TYPE_ID) VALUES (9, 'NOTYPE', 9)");
    db.execute("EXECUTE PROCEDURE USERS_RIGHTS_BUILD");
    // Type 0 (ADMIN) and a type that does not exist get no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USER_RIGHTS"), 2);
    const auto stat = db.query("SELECT VISITS_VIEW, VISITS_EDIT, USERS_VIEW, LAB_ANAL_EDIT, RKV_VIEW, SMP_VIEW "
                               "FROM USER_RIGHTS WHERE ID_USER_RIGHTS = 3");
    EXPECT_EQ(stat.rows[0][0].toInt(), 1);
    EXPECT_EQ(stat.rows[0][1].toInt(), 0);
    EXPECT_EQ(stat.rows[0][2].toInt(), 1);
    EXPECT_EQ(stat.rows[0][3].toInt(), 0);
    // These two rights are left NULL, which is not the same as a refusal stored as 0. The test
    // uses isNull() because toInt() would give 0 for both.
    EXPECT_TRUE(stat.rows[0][4].isNull());
    EXPECT_TRUE(stat.rows[0][5].isNull());
    EXPECT_EQ(db.scalar("SELECT LAB_ANAL_EDIT FROM USER_RIGHTS WHERE ID_USER_RIGHTS = 4").toInt(), 1);
    // With user 4's row removed one row is left, and the second build keeps the count at 1.
    // Running the procedure again does not bring back a row that was deleted by hand.
    platform::db::testing::byHand(db, "DELETE FROM USER_RIGHTS WHERE ID_USER_RIGHTS = 4");
    db.execute("EXECUTE PROCEDURE USERS_RIGHTS_BUILD");
    EXPECT_EQ(count("SELECT COUNT(*) FROM USER_RIGHTS"), 1);

    // Both clinics start out selected, so the calls below have to clear marks as well as set them.
    for (int id : {0, 1})
        row("OUR_HOSPITALS").set("ID_OUR_HOSPITALS", id).set("KOD_HOSPITAL", 10 + id)
            .set("CURRENT_SELECTED", 1).insert();
    // An argument of 0 leaves no clinic selected, even though a clinic with key 0 exists here.
    db.execute("EXECUTE PROCEDURE OUR_HOSPITALS_SET_CURRENT(0)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OUR_HOSPITALS WHERE CURRENT_SELECTED = 1"), 0);
    db.execute("EXECUTE PROCEDURE OUR_HOSPITALS_SET_CURRENT(1)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OUR_HOSPITALS WHERE CURRENT_SELECTED = 1 AND ID_OUR_HOSPITALS = 1"), 1);

    // An unknown key still gives one row, with NULL for the name, so a caller has to test the
    // value and not the number of rows.
    const auto missing = db.query("SELECT F_NAME FROM TABLE_LOCALIZE_GET(99)");
    ASSERT_EQ(missing.rows.size(), 1);
    EXPECT_TRUE(missing.rows[0][0].isNull());
}

} // namespace
