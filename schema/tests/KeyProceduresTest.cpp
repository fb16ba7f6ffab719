// Key procedures: the generator step, the proposed code, the visit handle
// and the renumbering of an analysis's parameters.
#include "MainSchemaTest.h"

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;
using KeyProcedures = MainSchemaTest;

// The tests call the procedures that hand out keys, codes and order numbers, and compare the
// answers with rows inserted just before. Selecting from a plain key procedure moves its generator
// on, so the number and order of calls matter to the expected values. Rows inserted with explicit
// keys leave the generators where they were.
TEST_F(KeyProcedures, ProposedCodeIsOneOnEmptyTableElseTheGreatest)
{
    auto first = db.query("SELECT F_ID, F_KOD FROM ACTIONS_GEN_ID");
    ASSERT_EQ(first.rows.size(), 1);
    EXPECT_EQ(first.rows[0][1].toInt(), 1);

    row("ACTIONS").set("ID", 1).set("KOD", 3).insert();
    row("ACTIONS").set("ID", 2).set("KOD", 7).insert();
    auto second = db.query("SELECT F_ID, F_KOD FROM ACTIONS_GEN_ID");
    EXPECT_EQ(second.rows[0][1].toInt(), 7); // the caller proposes 8
    // The two inserts between the calls brought their own IDs, so the key is only one step
    // further.
    EXPECT_EQ(second.rows[0][0].toInt(), first.rows[0][0].toInt() + 1);
}

TEST_F(KeyProcedures, PlainKeyStepsByOneAndCurrentReaderDoesNotStep)
{
    const int a = db.scalar("SELECT F_ID FROM PATIENT_GEN_ID").toInt();
    const int b = db.scalar("SELECT F_ID FROM PATIENT_GEN_ID").toInt();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(db.scalar("SELECT F_ID FROM PATIENT_GET_CURRENT_GEN__ID").toInt(), b);
    // Asked twice, because a reader that moved the generator would give b + 1 here.
    EXPECT_EQ(db.scalar("SELECT F_ID FROM PATIENT_GET_CURRENT_GEN__ID").toInt(), b);
}

TEST_F(KeyProcedures, VisitHandleIsNullForNoPatientElseNextOfThatPatient)
{
    auto none = db.query("SELECT F_ID, F_HANDLE_ID FROM VISIT_GEN_ID(0)");
    // Patient 0 still gets a row with a usable key; only the handle is null.
    EXPECT_FALSE(none.rows[0][0].isNull());
    EXPECT_TRUE(none.rows[0][1].isNull());

    patient(1);
    patient(2);
    EXPECT_EQ(db.scalar("SELECT F_HANDLE_ID FROM VISIT_GEN_ID(1)").toInt(), 1);
    visit(10, 1, QDate(2024, 1, 1), 1);
    visit(11, 1, QDate(2024, 2, 1), 4);
    visit(12, 2, QDate(2024, 2, 1), 9);
    // Patient 1 has handles 1 and 4, so the next is 5; the 9 belongs to patient 2 and must not
    // count.
    EXPECT_EQ(db.scalar("SELECT F_HANDLE_ID FROM VISIT_GEN_ID(1)").toInt(), 5);
}

TEST_F(KeyProcedures, AnalysisParametersAreRenumberedInStepsOfTen)
{
    // Ordered by old NPP, the parameters of analysis 5 are 101 (5), 102 (7) and 100 (30). They
    // become 10, 20 and 30, and the next free number is 40.
    row("ANALYSPAR").set("IDPAN", 1).set("KOD_AN", 5).set("KOD_PAN", 100).set("NPP", 30).insert();
    row("ANALYSPAR").set("IDPAN", 2).set("KOD_AN", 5).set("KOD_PAN", 101).set("NPP", 5).insert();
    row("ANALYSPAR").set("IDPAN", 3).set("KOD_AN", 5).set("KOD_PAN", 102).set("NPP", 7).insert();
    row("ANALYSPAR").set("IDPAN", 4).set("KOD_AN", 6).set("KOD_PAN", 103).set("NPP", 1).insert();

    auto r = db.query("SELECT F_ID, F_KOD, F_NPP FROM ANALPAR_GEN_ID(5)");
    // The proposed code looks at all analyses: the greatest KOD_PAN is 103, from analysis 6, so
    // 104 follows.
    EXPECT_EQ(r.rows[0][1].toInt(), 104);
    EXPECT_EQ(r.rows[0][2].toInt(), 40);
    auto npp = db.query("SELECT KOD_PAN, NPP FROM ANALYSPAR ORDER BY KOD_PAN");
    EXPECT_EQ(npp.rows[0][1].toInt(), 30);
    EXPECT_EQ(npp.rows[1][1].toInt(), 10);
    EXPECT_EQ(npp.rows[2][1].toInt(), 20);
    EXPECT_EQ(npp.rows[3][1].toInt(), 1); // another analysis is left alone

    auto empty = db.query("SELECT F_KOD, F_NPP FROM ANALPAR_GEN_ID(77)");
    EXPECT_EQ(empty.rows[0][1].toInt(), 10);
}

TEST_F(KeyProcedures, RowProcedureLeavesCanDeleteNull)
{
    // Inserted with the greater ID first, so the order of the result cannot come from the order of
    // insertion.
    row("TRAUMA").set("ID", 2).set("KOD", 20).set("NAME", "Бытовая").insert();
    row("TRAUMA").set("ID", 1).set("KOD", 10).set("NAME", "Уличная").insert();
    auto r = db.query("SELECT F_ID, F_KOD, F_NAME, F_CAN_DELETE FROM TRAUMA_GET");
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][0].toInt(), 1); // ordered by ID
    EXPECT_EQ(r.rows[1][2].toString(), QString("Бытовая"));
    EXPECT_TRUE(r.rows[0][3].isNull());
    EXPECT_TRUE(r.rows[1][3].isNull());
}

TEST_F(KeyProcedures, TriggerKeyedListsTakeTheGeneratorOnlyWhenKeyIsNull)
{
    row("DISP_TYPES").set("NAME", "Состоит").insert();
    row("DISP_TYPES").set("ID", 50).set("NAME", "Взят").insert();
    auto r = db.query("SELECT ID FROM DISP_TYPES ORDER BY NAME");
    // By name, "Взят" comes before "Состоит", so the explicit key 50 is in the first row and the
    // generated key 1 in the second.
    EXPECT_EQ(r.rows[0][0].toInt(), 50);
    EXPECT_EQ(r.rows[1][0].toInt(), 1);
}

} // namespace
