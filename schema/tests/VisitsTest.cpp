// Visit deletion cascade, the visit and diagnosis readers, DISEASES_SET_MAIN.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;
using Visits = MainSchemaTest;

TEST_F(Visits, DeletingAVisitRemovesWhatHangsOnItButNotServicesOrOtherCards)
{
    patient(1);
    visit(10, 1, QDate(2024, 3, 1));
    // Visit 11 of the same patient is the control: its diagnosis must stay, which shows that the
    // cascade follows the visit and not the patient.
    visit(11, 1, QDate(2024, 3, 2));
    diagnosis(100, 10, 1, "I10");
    diagnosis(101, 11, 1, "J06");
    for (const char *t : {"VISITS_AG", "VISITS_MI", "VISITS_RKV"})
        row(t).set("IDV", 10).set("PATIENT_ID", 1).insert();
    // This row is tied to the visit through ID_VISITS_PREG itself, which holds the visit's key 10.
    // There is no separate IDV as in the tables above.
    row("VISITS_PREG").set("ID_VISITS_PREG", 10).set("PATIENT_ID", 1).insert();
    row("VISIT_EH").set("IDV", 10).set("IDP", 1).insert();
    row("HOSPITAL_LIST").set("ID_HOSPITAL_LIST", 1).set("PATIENT_ID", 1).set("VISIT_ID", 10).insert();
    // All four card tables get the same row, but their fates differ: the first two lose it with
    // the visit, the last two keep it.
    for (const char *t : {"PAT_KARTA_DD", "MEDOSM", "PAT_KARTA_UDD", "PAT_KARTA_DRZ"})
        row(t).set("ID", 1).set("IDP", 1).set("IDV", 10).insert();
    row("SERVICES").set("IDS", 1).set("PATIENT_ID", 1).set("IDV", 10).insert();

    platform::db::testing::byHand(db, "DELETE FROM VISITS WHERE IDV = 10");

    // Counts cannot be negative, so the sum of the nine is 0 only if each of them is 0. DISEASES
    // alone is filtered by visit, because visit 11 has a row there too; the other tables were
    // filled for visit 10 only. RDB$DATABASE has a single row, so the sum comes back once.
    const char *gone =
        "SELECT (SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 10) + (SELECT COUNT(*) FROM VISITS_AG)"
        " + (SELECT COUNT(*) FROM VISITS_MI) + (SELECT COUNT(*) FROM VISITS_RKV) + (SELECT COUNT(*) FROM VISITS_PREG)"
        " + (SELECT COUNT(*) FROM VISIT_EH) + (SELECT COUNT(*) FROM HOSPITAL_LIST)"
        " + (SELECT COUNT(*) FROM PAT_KARTA_DD) + (SELECT COUNT(*) FROM MEDOSM) FROM RDB$DATABASE";
    EXPECT_EQ(count(gone), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 11"), 1);
    // The service stays and still carries IDV 10, although that visit no longer exists. Code that
    // joins services to visits must allow for this.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SERVICES WHERE IDV = 10"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PAT_KARTA_UDD") + count("SELECT COUNT(*) FROM PAT_KARTA_DRZ"), 2);
}

TEST_F(Visits, DeletingTheCardVisitKeepsTheLastingPersonalData)
{
    patient(1);
    visit(10, 1, QDate(2024, 3, 1));
    // Education and the relative's name describe the person; the values from DATE_INPUT on go with
    // the visit that supplied them. IDV 10 is what links the row to the visit deleted below.
    row("PATIENT_CONST_PARAMS")
        .set("IDP", 1).set("EDUCATION_TYPE", "Высшее").set("KIN_LAST_NAME", "Петрова")
        .set("DATE_INPUT", QDate(2024, 3, 1)).set("IDV", 10).set("DAT_B_DD", QDate(2024, 3, 1))
        .set("GR_ZDR", 2).set("YNEVR", 1).insert();

    platform::db::testing::byHand(db, "DELETE FROM VISITS WHERE IDV = 10");

    auto r = db.query("SELECT EDUCATION_TYPE, KIN_LAST_NAME, DATE_INPUT, IDV, DAT_B_DD, GR_ZDR, YNEVR"
                      " FROM PATIENT_CONST_PARAMS WHERE IDP = 1");
    // The row itself must survive: deleting the visit clears columns in it and does not remove it.
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toString(), QString("Высшее"));
    EXPECT_EQ(r.rows[0][1].toString(), QString("Петрова"));
    // Columns 2 to 6, DATE_INPUT to YNEVR, must all be NULL. The bounds follow the order of the
    // SELECT list, so a column added there means changing them too.
    for (int i = 2; i < 7; ++i)
        EXPECT_TRUE(r.rows[0][i].isNull()) << r.columns[i].name.toStdString();
}

TEST_F(Visits, VisitsGetOrdersByHandleThenDateAndFiltersByStart)
{
    patient(1);
    visit(1, 1, QDate(2024, 5, 1), 1); // later visit of the older case
    visit(2, 1, QDate(2024, 2, 1), 2);
    visit(3, 1, QDate(2024, 1, 1), 1);
    // A NULL start date switches the filter off, so all three visits come back.
    auto all = db.query("SELECT * FROM VISITS_GET(?, ?)", {1, QVariant()});
    ASSERT_EQ(all.rows.size(), 3);
    EXPECT_EQ(all.columns[0].name, QString("F_ID"));
    EXPECT_EQ(all.columns.last().name, QString("COST"));
    // Handle 1 comes first with its visits by date, 3 (January) and 1 (May), then handle 2 with
    // visit 2 (February). Sorting by date alone would give 3, 2, 1.
    EXPECT_EQ(all.rows[0][0].toInt(), 3);
    EXPECT_EQ(all.rows[1][0].toInt(), 1);
    EXPECT_EQ(all.rows[2][0].toInt(), 2);

    // The start date is inclusive: visit 2 falls exactly on 1 February and stays, while visit 3 of
    // 1 January drops out. The order is still by handle first, so the May visit precedes the
    // February one.
    auto from = db.query("SELECT F_ID FROM VISITS_GET(?, ?)", {1, QDate(2024, 2, 1)});
    ASSERT_EQ(from.rows.size(), 2);
    EXPECT_EQ(from.rows[0][0].toInt(), 1);
    EXPECT_EQ(from.rows[1][0].toInt(), 2);
}

TEST_F(Visits, DiseasesGetReturnsEveryDiagnosisWithNamesWhereKnown)
{
    patient(1);
    visit(10, 1, QDate(2024, 2, 1));
    // The higher key has the earlier date on purpose, so that ordering by date and ordering by key
    // give different results.
    visit(11, 1, QDate(2024, 1, 1));
    row("DISEASES_CHARACTER").set("ID", 1).set("NAME", "Острое").insert();
    row("DISP_TYPES").set("ID", 1).set("NAME", "Состоит").insert();
    // Reason 1 is the seeded "переезд".
    row("INDICES").set("ID_INDICES", 1).set("REF_ID", 1).set("DISPLAY_NAME", "Гипертензия").set("KOD_ALT", "I10").insert();
    row("DISEASES").set("IDD", 1).set("VISIT_ID", 10).set("PATIENT_ID", 1).set("MKB_KOD", "I10")
        .set("CASE_KOD", 1).set("DISP_TYPE", 1).set("DISP_END_REASON", 1).insert();
    // Z00 has no row in INDICES, type 9 has none in DISP_TYPES, and no end reason is set. The
    // diagnosis must be returned all the same, so the lookups may not filter rows out.
    row("DISEASES").set("IDD", 2).set("VISIT_ID", 11).set("PATIENT_ID", 1).set("MKB_KOD", "Z00")
        .set("CASE_KOD", 1).set("DISP_TYPE", 9).insert();

    auto r = db.query("SELECT * FROM DISEASES_GET(?)", {1});
    ASSERT_EQ(r.rows.size(), 2);
    const int name = r.indexOf("F_DIAGNOS_NAME");
    const int character = r.indexOf("F_DISEASE_CHARACTER_NAME");
    const int type = r.indexOf("F_DISP_TYPE_NAME");
    const int reason = r.indexOf("F_DISP_END_REASON_NAME");
    EXPECT_EQ(r.rows[0][0].toInt(), 2); // the earlier visit first
    EXPECT_EQ(r.rows[0][name].toString(), QString(""));
    EXPECT_EQ(r.rows[0][character].toString(), QString("Острое"));
    EXPECT_TRUE(r.rows[0][type].isNull());
    EXPECT_TRUE(r.rows[0][reason].isNull());
    EXPECT_EQ(r.rows[1][name].toString(), QString("Гипертензия"));
    EXPECT_EQ(r.rows[1][reason].toString(), QString("переезд"));
    // F_PATIENT_ID is read by position, which also holds it to being the last column of the
    // result.
    EXPECT_EQ(r.rows[1][r.columns.size() - 1].toInt(), 1); // F_PATIENT_ID
}

TEST_F(Visits, SetMainMarksTheLowestKeyOfEachVisitEvenWhenKeysInterleave)
{
    patient(1);
    visit(10, 1, QDate(2024, 1, 1));
    visit(11, 1, QDate(2024, 1, 2));
    // In key order the visits run 11, 10, 11, 10. A pass that took each change of visit for a new
    // group would mark all four rows instead of one for each visit.
    diagnosis(1, 11, 1, "A", 1);
    diagnosis(2, 10, 1, "B", 1);
    diagnosis(3, 11, 1, "C", 1);
    diagnosis(4, 10, 1, "D", 0);
    db.execute("EXECUTE PROCEDURE DISEASES_SET_MAIN");
    auto r = db.query("SELECT IDD FROM DISEASES WHERE IS_MAIN_IN_VISIT = 1 ORDER BY IDD");
    ASSERT_EQ(r.rows.size(), 2);
    // Visit 11 has keys 1 and 3 and keeps 1; visit 10 has keys 2 and 4 and keeps 2.
    EXPECT_EQ(r.rows[0][0].toInt(), 1);
    EXPECT_EQ(r.rows[1][0].toInt(), 2);
}

TEST_F(Visits, FillPatientIdCopiesFromVisitAndDropsOrphans)
{
    patient(1);
    visit(10, 1, QDate(2024, 1, 1));
    // The rows are built directly, not with diagnosis(), which takes a patient: here PATIENT_ID
    // has to stay unset for the procedure to fill.
    row("DISEASES").set("IDD", 1).set("VISIT_ID", 10).insert();
    // There is no visit 99, so there is no patient to copy, and the procedure deletes this row.
    row("DISEASES").set("IDD", 2).set("VISIT_ID", 99).insert();
    db.execute("EXECUTE PROCEDURE DISEASES_FILL_PATIENT_ID");
    auto r = db.query("SELECT IDD, PATIENT_ID FROM DISEASES");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][1].toInt(), 1);
}

} // namespace
