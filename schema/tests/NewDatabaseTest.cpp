// A new working database starts with the fund's territories; the test
// databases (SCRIPTM) keep an empty book.
#include "MainSchemaTest.h"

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

} // namespace
