// Register marking procedures and the analysis cascade.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;

// Checks the procedures that mark patients and visits for the disease registers, and the cascade
// from an analysis to its parameters and results. Most tests seed dispensary rows, visits or
// diagnoses, run a procedure, and read back the marks on PATIENT, the flags on VISITS and the rows
// of VISITS_AG or VISITS_RKV. The dispensary helper leaves its dates empty unless given, and a row
// without an end date counts as open. mark reads one mark column of one patient.
class Registers : public MainSchemaTest {
protected:
    void dispensary(int id, int idp, const QString &mkb, const QVariant &dateEnd = {},
                    const QVariant &dateLast = {})
    {
        // W1 is the same for every row; the first hypertension update carries it into KOD_LGOTA,
        // where the test expects 12.
        row("DISPENSARY").set("ID", id).set("IDP", idp).set("MKB", mkb).set("DATE_END", dateEnd)
            .set("DATE_LAST", dateLast).set("W1", "12").insert();
    }
    QVariant mark(const char *column, int idp)
    {
        // A column name can't be bound as a parameter, so it is pasted into the statement; pass
        // only literal names here.
        return db.scalar(QString("SELECT %1 FROM PATIENT WHERE IDP = ?").arg(column), {idp});
    }
};

TEST_F(Registers, HypertensionFirstUpdateCreatesOneRegisterRowForTheMatchingVisit)
{
    patient(1);
    dispensary(1, 1, "I11.0", {}, QDate(2024, 3, 1));
    // A second dispensary row with the same patient, code and date: a plain join with the visit
    // would produce two register rows where one is expected.
    dispensary(2, 1, "I11.0", {}, QDate(2024, 3, 1));
    visit(10, 1, QDate(2024, 3, 1), 1, 1);
    diagnosis(100, 10, 1, "I11.0");
    visit(11, 1, QDate(2024, 3, 1), 1, 0); // no result
    diagnosis(101, 11, 1, "I11.0");

    db.execute("EXECUTE PROCEDURE PATIENT_SET_AG(1)");

    EXPECT_EQ(mark("IS_AG", 1).toInt(), 1);
    auto r = db.query("SELECT IDV, KOD_MKB, KOD_LGOTA, HEAD_ACHE, WEIGHT FROM VISITS_AG");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toInt(), 10);
    EXPECT_EQ(r.rows[0][1].toString(), QString("I11.0"));
    // The 12 comes from W1 of the dispensary row, not from the visit.
    EXPECT_EQ(r.rows[0][2].toInt(), 12);
    EXPECT_EQ(r.rows[0][3].toInt(), 0);
    // Unlike HEAD_ACHE, which starts at 0, the weight stays null until someone enters it.
    EXPECT_TRUE(r.rows[0][4].isNull());
    EXPECT_EQ(count("SELECT VISIT_IS_AG FROM VISITS WHERE IDV = 10"), 1);
    // The patient had no PATIENT_CONST_PARAMS row, so the procedure also creates one, with '-1' as
    // the education type.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT_CONST_PARAMS WHERE IDP = 1 AND EDUCATION_TYPE = '-1'"), 1);
}

TEST_F(Registers, OpenHypertensionRowTakesPrecedenceOverOtherRows)
{
    patient(1);
    patient(2);
    // Rows of patient 1 in both orders of their keys; patient 2 has only other rows.
    dispensary(1, 1, "J45");
    dispensary(2, 1, "I10");
    // The open I10 row has a key between an unrelated row and a closed one, so a procedure that
    // let either the first or the last row decide would give patient 1 the wrong mark.
    dispensary(3, 1, "I10", QDate(2023, 1, 1));
    dispensary(4, 2, "I10", QDate(2023, 1, 1));
    db.execute("EXECUTE PROCEDURE PATIENT_SET_AG(0)");
    EXPECT_EQ(mark("IS_AG", 1).toInt(), 1);
    // Patient 2 has only a closed row, which gives 3, not 1.
    EXPECT_EQ(mark("IS_AG", 2).toInt(), 3);
}

TEST_F(Registers, StrokeMarksAreRebuiltAndPregnancyMarksNeverCleared)
{
    patient(1);
    patient(2);
    // Patient 2 starts with both marks but has no dispensary row to support either of them.
    platform::db::testing::byHand(db, "UPDATE PATIENT SET IS_MI = 1, IS_PREG = 1 WHERE IDP = 2");
    dispensary(1, 1, "I63.5");
    dispensary(2, 1, "O24.4");
    dispensary(3, 1, "I67.2"); // outside the stroke range
    db.execute("EXECUTE PROCEDURE PATIENT_SET_MI");
    db.execute("EXECUTE PROCEDURE PATIENT_SET_PREG");
    EXPECT_EQ(mark("IS_MI", 1).toInt(), 1);
    // The stroke marks are rebuilt, so an unsupported one goes back to 0; the pregnancy mark of
    // the same patient stays at 1.
    EXPECT_EQ(mark("IS_MI", 2).toInt(), 0);
    EXPECT_EQ(mark("IS_PREG", 1).toInt(), 1);
    EXPECT_EQ(mark("IS_PREG", 2).toInt(), 1);
}

TEST_F(Registers, RkvUpdateUnmarksVisitsBefore2008AndPatientsWithoutEvidence)
{
    patient(1);
    patient(2);
    // Every patient starts out marked, so a 0 below can only come from the procedure, and a 1
    // means the mark was left or set again.
    platform::db::testing::byHand(db, "UPDATE PATIENT SET IS_RKV = 1");
    visit(10, 1, QDate(2007, 6, 1));
    diagnosis(100, 10, 1, "A54.0", 1);
    visit(20, 2, QDate(2009, 6, 1));
    diagnosis(200, 20, 2, "B35.1", 1);
    platform::db::testing::byHand(db, "UPDATE VISITS SET VISIT_IS_RKV = 1");
    row("VISITS_RKV").set("IDV", 10).set("PATIENT_ID", 1).insert();
    row("VISITS_RKV").set("IDV", 20).set("PATIENT_ID", 2).insert();

    db.execute("EXECUTE PROCEDURE PATIENT_SET_RKV(0)");

    EXPECT_EQ(count("SELECT VISIT_IS_RKV FROM VISITS WHERE IDV = 10"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VISITS_RKV WHERE IDV = 10"), 0);
    // The only diagnosis behind this mark belongs to the 2007 visit, so the patient loses the mark
    // with it. Patient 2 keeps it through the main diagnosis of 2009.
    EXPECT_EQ(mark("IS_RKV", 1).toInt(), 0);
    EXPECT_EQ(mark("IS_RKV", 2).toInt(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VISITS_RKV WHERE IDV = 20"), 1);
}

TEST_F(Registers, RkvFirstUpdateMarksFromMainDiagnosesAndSetsRights)
{
    patient(1);
    visit(20, 1, QDate(2009, 6, 1));
    diagnosis(200, 20, 1, "L20.8", 1);
    visit(21, 1, QDate(2009, 6, 2));
    diagnosis(201, 21, 1, "L20.8", 0); // not the main diagnosis
    row("USERS").set("ID_USERS", 5).set("LOGIN_NAME", "DOC").set("USER_TYPE_ID", 1).insert();
    row("USERS").set("ID_USERS", 6).set("LOGIN_NAME", "NURSE").set("USER_TYPE_ID", 3).insert();
    row("USERS").set("ID_USERS", 7).set("LOGIN_NAME", "REG").set("USER_TYPE_ID", 2).insert();
    // The rights rows share their keys with the users; the procedure grants rights according to
    // the user's type.
    for (int id : {5, 6, 7})
        row("USER_RIGHTS").set("ID_USER_RIGHTS", id).insert();

    db.execute("EXECUTE PROCEDURE PATIENT_SET_RKV(1)");

    EXPECT_EQ(mark("IS_RKV", 1).toInt(), 1);
    // Visit 21 has the same code but not as its main diagnosis, so only visit 20 is marked.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VISITS WHERE VISIT_IS_RKV = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VISITS_RKV WHERE IDV = 20 AND KOD_MKB = 'L20.8' AND RPGA = ''"), 1);
    auto r = db.query("SELECT RKV_VIEW, RKV_EDIT FROM USER_RIGHTS ORDER BY ID_USER_RIGHTS");
    // View and edit are packed into one number: 11 is both (type 1), 10 is view only (type 3) and
    // 0 is neither (type 2).
    EXPECT_EQ(r.rows[0][0].toInt() * 10 + r.rows[0][1].toInt(), 11);
    EXPECT_EQ(r.rows[1][0].toInt() * 10 + r.rows[1][1].toInt(), 10);
    EXPECT_EQ(r.rows[2][0].toInt() * 10 + r.rows[2][1].toInt(), 0);
}

TEST_F(Registers, ImprovingReattachesOrphanRowsAndDropsThoseWithoutAVisit)
{
    patient(1);
    patient(2);
    visit(10, 1, QDate(2024, 1, 1)); // no hypertension diagnosis
    diagnosis(100, 10, 1, "J06");
    visit(11, 1, QDate(2024, 2, 1));
    row("DISEASES").set("IDD", 101).set("VISIT_ID", 11).set("PATIENT_ID", 1).set("MKB_KOD", "I10")
        .set("DISP_TYPE", 1).insert();
    visit(20, 2, QDate(2024, 2, 1));
    diagnosis(200, 20, 2, "J06");
    // The flags are cleared first, so the 1 expected on visit 11 at the end must come from the
    // procedure.
    platform::db::testing::byHand(db, "UPDATE VISITS SET VISIT_IS_AG = 0");
    // No visits 99 or 98 exist, so both rows are orphans. The first finds visit 11, with the same
    // patient, the same date and an I10 diagnosis. The second finds visit 20 on the right date,
    // but its J06 is not hypertension, so the row is dropped.
    row("VISITS_AG").set("IDV", 99).set("PATIENT_ID", 1).set("DOCTOR_ID", 7).set("DATE_VISIT", QDate(2024, 2, 1)).insert();
    row("VISITS_AG").set("IDV", 98).set("PATIENT_ID", 2).set("DOCTOR_ID", 7).set("DATE_VISIT", QDate(2024, 2, 1)).insert();

    db.execute("EXECUTE PROCEDURE VISITS_AG_IMPROVING");

    auto r = db.query("SELECT IDV, DOCTOR_ID FROM VISITS_AG");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toInt(), 11);
    EXPECT_EQ(r.rows[0][1].toInt(), 7);
    EXPECT_EQ(count("SELECT VISIT_IS_AG FROM VISITS WHERE IDV = 11"), 1);
}

TEST_F(Registers, DeletingAnAnalysisRemovesItsParametersAndResults)
{
    // Parameters and results refer to an analysis by KOD, not by ID; analysis 6 is the control
    // that must keep one row in each table.
    row("ANALYSIS").set("ID", 1).set("KOD", 5).insert();
    row("ANALYSIS").set("ID", 2).set("KOD", 6).insert();
    row("ANALYSPAR").set("IDPAN", 1).set("KOD_AN", 5).insert();
    row("ANALYSPAR").set("IDPAN", 2).set("KOD_AN", 6).insert();
    row("ANALSELF").set("ID", 1).set("KOD_AN", 5).set("IDP", 1).insert();
    row("ANALSELF").set("ID", 2).set("KOD_AN", 6).set("IDP", 1).insert();
    platform::db::testing::byHand(db, "DELETE FROM ANALYSIS WHERE KOD = 5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ANALYSPAR"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ANALSELF WHERE KOD_AN = 5"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ANALSELF"), 1);
}

} // namespace
