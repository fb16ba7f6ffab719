// The report-tables database: generated keys, renumbering and deleting a
// collection with its tables.
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class ReportTables : public platform::db::testing::DatabaseTest {
protected:
    ReportTables() : DatabaseTest(QStringLiteral(VELLOR_SCRIPTT_PATH)) {}

    int collection(const char *name)
    {
        return db.scalar("SELECT KOD_FOLDER FROM INSERT_SBR(1, ?, 0, 'F', NULL, 2024, 1)", {name}).toInt();
    }
    int table(int folder, int npp, const char *code)
    {
        return db.scalar("SELECT KOD_ELMT FROM INSERT_CAT(?, ?, 'Форма', ?, NULL)", {npp, folder, code}).toInt();
    }
};

TEST_F(ReportTables, KeysComeFromTheGeneratorsWhateverTheInsertGives)
{
    db.execute("INSERT INTO CAT (NPP, KODFOLDER, KODELMT, KODALT) VALUES (1, 1, 500, 'Талон')");
    db.execute("INSERT INTO CAT (NPP, KODFOLDER, KODELMT, KODALT) VALUES (2, 1, 500, 'Справка')");
    const auto keys = db.query("SELECT KODELMT FROM CAT ORDER BY NPP");
    ASSERT_EQ(keys.rows.size(), 2);
    EXPECT_NE(keys.rows[0][0].toInt(), 500);
    EXPECT_EQ(keys.rows[1][0].toInt(), keys.rows[0][0].toInt() + 1);

    const int folder = collection("Формы");
    const int key = table(folder, 7, "Ф12");
    EXPECT_EQ(db.scalar("SELECT ISINUSE FROM CAT WHERE KODELMT = ?", {key}).toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT KODALT FROM CAT WHERE KODELMT = ?", {key}).toString(), QString("Ф12"));
}

TEST_F(ReportTables, RenumberingKeepsTheOrderInStepsOfTheInterval)
{
    const int folder = collection("Формы");
    const int other = collection("Другие");
    const int a = table(folder, 3, "A");
    const int b = table(folder, 7, "B");
    const int c = table(folder, 8, "C");
    const int d = table(other, 1, "D");
    db.execute("EXECUTE PROCEDURE RENUM_CAT(?, 10)", {folder});
    for (const auto &[key, npp] : {std::pair{a, 10}, std::pair{b, 20}, std::pair{c, 30}, std::pair{d, 1}})
        EXPECT_EQ(db.scalar("SELECT NPP FROM CAT WHERE KODELMT = ?", {key}).toInt(), npp);

    // Indicators renumber through negative numbers; the unique order holds throughout.
    db.execute("INSERT INTO RUB (NPP, KODFOLDER, NLEVEL) VALUES (1, 0, 0)");
    const int rub = db.scalar("SELECT MAX(KODFOLDER) FROM RUB").toInt();
    for (int npp : {5, 2, 9})
        db.scalar("SELECT KOD_ELMT FROM INSERT_POK(?, ?, 'п', NULL, NULL)", {npp, rub});
    db.execute("EXECUTE PROCEDURE RENUM_POK(?, 5)", {rub});
    QStringList order;
    for (const auto &r : db.query("SELECT NPP FROM POK ORDER BY KODELMT").rows)
        order << r[0].toString();
    EXPECT_EQ(order.join(','), QString("10,5,15"));
}

TEST_F(ReportTables, DeletingACollectionTakesItsTables)
{
    const int folder = collection("Формы");
    const int other = collection("Другие");
    table(folder, 1, "A");
    table(folder, 2, "B");
    table(other, 1, "C");
    db.execute("EXECUTE PROCEDURE DELETE_SBR(?)", {folder});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SBR").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT LIST(KODALT) FROM CAT").toString(), QString("C"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FILL_VEDRIS_TABLES'").toInt(), 0);
}

} // namespace
