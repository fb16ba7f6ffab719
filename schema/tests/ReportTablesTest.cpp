// The report-tables database: generated keys, renumbering, deleting a
// collection with its tables, and the edits that take the row as read.
#include "platform/db/Errors.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Checks the stored procedures of a separate database that holds collections (SBR), the tables
// inside them (CAT) and sections with their indicators (RUB, POK). The helpers collection and
// table insert through procedures and return the generated key; a table needs its collection's
// key, so collections come first. Later calls find rows by these keys, because a key supplied by
// the caller is replaced. Editing and deleting procedures also take the value the caller last
// read, and refuse when the stored one differs.
class ReportTables : public platform::db::testing::DatabaseTest {
protected:
    ReportTables() : DatabaseTest(QStringLiteral(VELLOR_SCRIPTT_PATH)) {}

    int collection(const char *name)
    {
        // The procedure is called through SELECT so that scalar can read back the key it
        // generated.
        return db.scalar("SELECT KOD_FOLDER FROM INSERT_SBR(1, ?, 0, 'F', NULL, 2024, 1)", {name}).toInt();
    }
    int table(int folder, int npp, const char *code)
    {
        // The code is the value that ends up in KODALT; the first argument is the table's position
        // within the collection.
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
    // Both inserts asked for key 500, yet each row gets its own generated key, and the second key
    // directly follows the first.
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
    // Positions 3, 7 and 8 become 10, 20 and 30. Table d sits in the other collection and keeps
    // position 1, which shows that the renumbering is limited to the folder given.
    db.execute("EXECUTE PROCEDURE RENUM_CAT(?, 10)", {folder});
    for (const auto &[key, npp] : {std::pair{a, 10}, std::pair{b, 20}, std::pair{c, 30}, std::pair{d, 1}})
        EXPECT_EQ(db.scalar("SELECT NPP FROM CAT WHERE KODELMT = ?", {key}).toInt(), npp);

    // Indicators renumber through negative numbers; the unique order holds throughout.
    db.execute("INSERT INTO RUB (NPP, KODFOLDER, NLEVEL) VALUES (1, 0, 0)");
    // The insert gave key 0 and the generator replaced it, so the real key has to be read back.
    const int rub = db.scalar("SELECT MAX(KODFOLDER) FROM RUB").toInt();
    // Inserted out of order on purpose, so that position and key order differ.
    for (int npp : {5, 2, 9})
        db.scalar("SELECT KOD_ELMT FROM INSERT_POK(?, ?, 'п', NULL, NULL)", {npp, rub});
    db.execute("EXECUTE PROCEDURE RENUM_POK(?, 5)", {rub});
    QStringList order;
    // Sorted by position, 2, 5 and 9 become 5, 10 and 15. Read back by key, which is the order of
    // insertion 5, 2, 9, that gives 10, 5, 15.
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
    // The second argument is the collection's name as last read; a different name would be
    // refused.
    db.execute("EXECUTE PROCEDURE DELETE_SBR(?, 'Формы')", {folder});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SBR").toInt(), 1);
    // LIST joins the codes of all remaining tables, so a plain "C" proves that A and B are gone
    // and that the other collection's table survived.
    EXPECT_EQ(db.scalar("SELECT LIST(KODALT) FROM CAT").toString(), QString("C"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FILL_VEDRIS_TABLES'").toInt(), 0);
}

// A procedure that writes or deletes a row a person edits takes the values
// as that person read them: after another desk's change it refuses (the
// engine's ROW_CHANGED_ELSEWHERE, taken as an update conflict) and the
// other desk's value stays; as read, it writes; a row gone is refused too.
TEST_F(ReportTables, EditsAndDeletesTakeTheRowAsReadAndRefuseAnotherDesksChange)
{
    // One case is one procedure. The statements share a shape so that one loop can run them all:
    // the key is bound to the single "?", and the value as read is pasted in place of %1.
    struct Case
    {
        const char *insert;  // the row, its text column 'old'
        const char *key;     // its key
        const char *change;  // another desk's change of that column to 'new'
        const char *call;    // %1 the value as read; the new value 'mine'
        const char *stored;  // the column by the key
        bool deletes;
    };
    // The first five cases edit a row and the last seven delete one. Where the database generates
    // the key, it is read back with MAX; where the insert fixes it, the key query returns that
    // constant from the one-row RDB$DATABASE. The change statement must start with "UPDATE table"
    // and contain " WHERE ", because the clean-up below is cut out of it.
    const Case cases[] = {
        {"INSERT INTO SBR (NPP, KODFOLDER, NAMEFOLDER, NLEVEL, NAMEID) VALUES (1, 0, 'old', 1, 'A')",
         "SELECT MAX(KODFOLDER) FROM SBR", "UPDATE SBR SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?",
         "EXECUTE PROCEDURE UPDATE_SBRNAME(?, 'mine', 'A', '%1', 'A')", "SELECT NAMEFOLDER FROM SBR WHERE KODFOLDER = ?",
         false},
        {"INSERT INTO RUB (NPP, KODFOLDER, NAMEFOLDER, NLEVEL) VALUES (1, 0, 'old', 1)", "SELECT MAX(KODFOLDER) FROM RUB",
         "UPDATE RUB SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?", "EXECUTE PROCEDURE UPDATE_RUBNAME(?, 'mine', '', '%1')",
         "SELECT NAMEFOLDER FROM RUB WHERE KODFOLDER = ?", false},
        {"INSERT INTO AGR (NPP, KODFOLDER, NAMEFOLDER, NLEVEL, NUMAGR) VALUES (1, 5, 'old', 1, 3)",
         "SELECT 5 FROM RDB$DATABASE", "UPDATE AGR SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?",
         "EXECUTE PROCEDURE UPDATE_AGRNAME(3, ?, 'mine', '%1')", "SELECT NAMEFOLDER FROM AGR WHERE KODFOLDER = ?", false},
        {"INSERT INTO SPISAGR (NAMEAGR, NAMEAGRZAG, NUMAGR, ISINELM) VALUES ('old', 'z', 4, 'o')",
         "SELECT 4 FROM RDB$DATABASE", "UPDATE SPISAGR SET NAMEAGR = 'new' WHERE NUMAGR = ?",
         "EXECUTE PROCEDURE UPDATE_SPISAGR(?, 'mine', '%1')", "SELECT NAMEAGR FROM SPISAGR WHERE NUMAGR = ?", false},
        {"INSERT INTO CAT (NPP, KODFOLDER, KODELMT, NAMEFOLDER, KODALT, TABF1) VALUES (1, 1, 0, 'n', 'k', 'old')",
         "SELECT MAX(KODELMT) FROM CAT", "UPDATE CAT SET TABF1 = 'new' WHERE KODELMT = ?",
         "EXECUTE PROCEDURE CAT_BLOB_UPD(?, 'mine', '%1')", "SELECT CAST(TABF1 AS VARCHAR(10)) FROM CAT WHERE KODELMT = ?",
         false},
        {"INSERT INTO SBR (NPP, KODFOLDER, NAMEFOLDER, NLEVEL) VALUES (1, 0, 'old', 1)", "SELECT MAX(KODFOLDER) FROM SBR",
         "UPDATE SBR SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?", "EXECUTE PROCEDURE DELETE_SBR(?, '%1')",
         "SELECT NAMEFOLDER FROM SBR WHERE KODFOLDER = ?", true},
        {"INSERT INTO CAT (NPP, KODFOLDER, KODELMT, NAMEFOLDER, KODALT) VALUES (1, 1, 0, 'old', 'k')",
         "SELECT MAX(KODELMT) FROM CAT", "UPDATE CAT SET NAMEFOLDER = 'new' WHERE KODELMT = ?",
         "EXECUTE PROCEDURE DELETE_CAT(?, '%1', 'k')", "SELECT NAMEFOLDER FROM CAT WHERE KODELMT = ?", true},
        {"INSERT INTO RUB (NPP, KODFOLDER, NAMEFOLDER, NLEVEL) VALUES (1, 0, 'old', 1)", "SELECT MAX(KODFOLDER) FROM RUB",
         "UPDATE RUB SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?", "EXECUTE PROCEDURE DELETE_RUB(?, '%1')",
         "SELECT NAMEFOLDER FROM RUB WHERE KODFOLDER = ?", true},
        {"INSERT INTO POK (NPP, KODFOLDER, KODELMT, NAMEFOLDER) VALUES (1, 1, 0, 'old')", "SELECT MAX(KODELMT) FROM POK",
         "UPDATE POK SET NAMEFOLDER = 'new' WHERE KODELMT = ?", "EXECUTE PROCEDURE DELETE_POK(?, '%1')",
         "SELECT NAMEFOLDER FROM POK WHERE KODELMT = ?", true},
        {"INSERT INTO ELM (NPP, KODFOLDER, NAMEFOLDER) VALUES (1, 7, 'old')", "SELECT 7 FROM RDB$DATABASE",
         "UPDATE ELM SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?", "EXECUTE PROCEDURE DELETE_ELM(?, '%1')",
         "SELECT NAMEFOLDER FROM ELM WHERE KODFOLDER = ?", true},
        {"INSERT INTO AGR (NPP, KODFOLDER, NAMEFOLDER, NLEVEL, NUMAGR) VALUES (1, 6, 'old', 1, 3)",
         "SELECT 6 FROM RDB$DATABASE", "UPDATE AGR SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?",
         "EXECUTE PROCEDURE DELETE_AGR(3, ?, '%1')", "SELECT NAMEFOLDER FROM AGR WHERE KODFOLDER = ?", true},
        {"INSERT INTO SPIS (KODSPIS, NAME) VALUES (0, 'old')", "SELECT MAX(KODSPIS) FROM SPIS",
         "UPDATE SPIS SET NAME = 'new' WHERE KODSPIS = ?", "EXECUTE PROCEDURE DELETE_SPIS(?, 1, '%1')",
         "SELECT NAME FROM SPIS WHERE KODSPIS = ?", true},
    };
    // True only for an update conflict. Success and any other database error both return false, so
    // a misspelt statement can't pass as a refusal.
    const auto refused = [&](const QString &sql, const QVariant &key) {
        try {
            db.execute(sql, {key});
        } catch (const platform::db::Error &e) {
            return e.kind() == platform::db::ErrorKind::UpdateConflict;
        }
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        db.execute(c.insert);
        const QVariant key = db.scalar(c.key);
        // The other desk's change comes after the insert and before the call, so 'old' is now out
        // of date.
        platform::db::testing::byHand(db, c.change, {key});
        const QString call = QString::fromUtf8(c.call);
        EXPECT_TRUE(refused(call.arg(QStringLiteral("old")), key));
        EXPECT_EQ(db.scalar(c.stored, {key}).toString(), QStringLiteral("new"));
        // The same call goes through once it carries the value now stored, so the refusal above
        // came from the stale value and not from the statement itself.
        EXPECT_NO_THROW(db.execute(call.arg(QStringLiteral("new")), {key}));
        // After a delete no row is found and scalar gives an empty QVariant; after an edit the new
        // text is stored.
        EXPECT_EQ(db.scalar(c.stored, {key}), c.deletes ? QVariant() : QVariant(QStringLiteral("mine")));
        if (!c.deletes) {
            const QString change = QString::fromUtf8(c.change);
            // Builds the DELETE from the case's own UPDATE: the second word is the table and the
            // tail starts at " WHERE ". "UPDATE SBR SET NAMEFOLDER = 'new' WHERE KODFOLDER = ?"
            // becomes "DELETE FROM SBR WHERE KODFOLDER = ?".
            platform::db::testing::byHand(db, QStringLiteral("DELETE FROM ") + change.section(QLatin1Char(' '), 1, 1)
                                                  + change.mid(change.indexOf(QStringLiteral(" WHERE "))), {key});
        }
        // An edited row last held 'mine', so the value passed would have matched; only the missing
        // row can cause this refusal. Without the check, an edit of a vanished row would look like
        // a success that changed nothing.
        EXPECT_TRUE(refused(call.arg(QStringLiteral("mine")), key)) << "a row gone";
    }
}

} // namespace
