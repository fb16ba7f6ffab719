// A new working database starts with the fund's territories and the
// diagnosis lists; the test databases (SCRIPTM) keep empty books.
#include "MainSchemaTest.h"

#include "platform/db/testing/RowBuilder.h"

#include <gtest/gtest.h>

namespace {

class NewDatabase : public platform::db::testing::DatabaseTest {
protected:
    NewDatabase() : DatabaseTest(QStringLiteral(VELLOR_SCRIPTM_NEWDB_PATH)) {}
};

TEST_F(NewDatabase, TerritoriesAreKeyedByKladrRegionAndCarryTheirOkato)
{
    // Code 2 keyed 122 is what the main window takes for a current book;
    // the key 100 + KLADR region is what limits the card's KLADR pickers.
    const struct {
        int kod, id;
        const char *okato, *name;
    } cases[] = {{2, 122, "01000", "Алтайский край"}, {42, 177, "45000", "г. Москва"},
                 {45, 183, "11100", "Ненецкий авт. округ"}, {95, 192, "67000", "г. Севастополь"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kod);
        const auto r = db.query("SELECT ID, NAME, TF_OKATO FROM REGIONS WHERE KOD = ?", {c.kod});
        ASSERT_EQ(r.rows.size(), 1);
        EXPECT_EQ(r.value(0, "ID").toInt(), c.id);
        EXPECT_EQ(r.value(0, "NAME").toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(r.value(0, "TF_OKATO").toString(), QString::fromUtf8(c.okato));
    }
    // Codes up to 100 are the KLADR regions; above 100 the clinic's own.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM REGIONS WHERE KOD < 1 OR KOD > 100 OR ID < 101 OR ID > 199").toInt(), 0);
    EXPECT_GT(db.scalar("SELECT COUNT(*) FROM REGIONS").toInt(), 80);
    // A territory added later takes a key past the seeded ones.
    EXPECT_GT(db.scalar("SELECT F_ID FROM REGIONS_GEN_ID").toInt(), 192);
}

TEST_F(NewDatabase, DiagnosesComeBackWithTheNamesOfTheirCharacterAndDispensaryState)
{
    // The rows as the diagnosis editor writes them: its list positions.
    using platform::db::testing::RowBuilder;
    RowBuilder(db, "PATIENT").set("IDP", 1).set("LAST_NAME", "Иванов").insert();
    RowBuilder(db, "VISITS").set("IDV", 10).set("PATIENT_ID", 1).set("DATE_VISIT", QDate(2024, 3, 1)).insert();
    const struct {
        int caseKod, dispType;
        const char *character, *state;
    } cases[] = {{0, 0, "Острое", "Состоит"}, {1, 1, "Установлен ранее", "Взят"},
                 {2, 2, "Отсутствует", "Снят"}, {3, 3, "Установлен впервые", ""}};
    int idd = 100;
    for (const auto &c : cases)
        RowBuilder(db, "DISEASES").set("IDD", idd++).set("VISIT_ID", 10).set("PATIENT_ID", 1).set("MKB_KOD", "J06.9")
            .set("CASE_KOD", c.caseKod).set("DISP_TYPE", c.dispType).set("DISP_END_REASON", 4).insert();
    const auto r = db.query("SELECT F_DISEASE_CHARACTER_NAME, F_DISP_TYPE_NAME, F_DISP_END_REASON_NAME"
                            " FROM DISEASES_GET(1)");
    ASSERT_EQ(r.rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.rows[i][0].toString(), QString::fromUtf8(cases[i].character));
        EXPECT_EQ(r.rows[i][1].toString(), QString::fromUtf8(cases[i].state));
        EXPECT_EQ(r.rows[i][2].toString(), QStringLiteral("Отсутствует"));
    }
}

} // namespace
