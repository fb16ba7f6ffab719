/*
 * Runs whole SQL scripts against a real database and checks what they leave behind, both on
 * success and after a failure half-way. ScriptRunner works on the fixture's open connection, from
 * a file or from a string. createDatabaseFromScript makes the database file itself, so its test
 * uses no fixture and looks at whether the file exists.
 */
#include "platform/db/Connection.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace platform::db;

namespace {

class Script : public platform::db::testing::DatabaseTest {
protected:
    Script() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}
};

} // namespace

TEST_F(Script, RunsProcedureBodiesUnderSetTermFromA1251File)
{
    // The greeting holds both terminators, ; and ^, inside quotes, so a split at either would
    // break the procedure. The INSERT then calls the procedure, which carries the text into a
    // table where it can be read back.
    const QString script = QStringLiteral(
        "SET NAMES WIN1251;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE GREET RETURNS (T VARCHAR(30)) AS\n"
        "BEGIN\n"
        "  T = 'Привет; мир^';\n"
        "  SUSPEND;\n"
        "END^\n"
        "SET TERM ; ^\n"
        "CREATE EXCEPTION E_BAD 'Плохо';\n"
        "INSERT INTO ITEM (ID, NAME) SELECT 1, T FROM GREET;\n"
        "COMMIT;\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sql"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder cp1251("windows-1251");
    // Written as windows-1251 bytes to agree with the script's SET NAMES line; the Cyrillic
    // comparisons below fail if the file is decoded as anything else.
    f.write(cp1251.encode(script));
    f.close();

    ScriptRunner(db).runFile(path);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT NAME FROM ITEM WHERE ID = 1")).toString(), QStringLiteral("Привет; мир^"));
    // The exception's text sits in a system table, so this checks Cyrillic inside DDL separately
    // from Cyrillic in data.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CAST(RDB$MESSAGE AS VARCHAR(10) CHARACTER SET UTF8) "
                                       "FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_BAD'"))
                  .toString(),
              QStringLiteral("Плохо"));
}

TEST_F(Script, FailureNamesTheStatementAndKeepsCommittedDdl)
{
    const QString script = QStringLiteral(
        "CREATE TABLE T1 (A INTEGER);\n"
        "INSERT INTO T1 VALUES (1);\n"
        "/* the broken one */\n"
        "INSERT INTO NO_SUCH_TABLE\n"
        "  VALUES (2);\n"
        "CREATE TABLE T2 (A INTEGER);\n");
    try {
        ScriptRunner(db).run(script);
        FAIL();
    } catch (const ScriptError &e) {
        EXPECT_EQ(e.statementNumber(), 3);
        EXPECT_EQ(e.line(), 4);
        EXPECT_EQ(e.firstLine(), QStringLiteral("INSERT INTO NO_SUCH_TABLE"));
        EXPECT_TRUE(e.databaseMessage().contains(QStringLiteral("NO_SUCH_TABLE")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("3")));
        EXPECT_EQ(e.kindName(), QStringLiteral("EDatabaseError"));
    }
    EXPECT_FALSE(db.inTransaction());
    // DDL is committed at once; the uncommitted insert is rolled back; the run stopped.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM T1")).toInt(), 0);
    // T2 comes after the failing statement, so its absence shows that the run stopped there.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T2'")).toInt(), 0);
}

TEST(CreateFromScript, MissingScriptIsAFileErrorAndBrokenScriptLeavesNoFile)
{
    QTemporaryDir dir;
    ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("x.fdb"));
    try {
        createDatabaseFromScript(p, dir.filePath(QStringLiteral("none.sql")));
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EInOutError"));
    }
    const QString bad = dir.filePath(QStringLiteral("bad.sql"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first statement is valid and the second repeats it, so the failure comes when the
    // database already exists and its file has to be removed again.
    f.write("CREATE TABLE A (X INTEGER);\nCREATE TABLE A (X INTEGER);\n");
    f.close();
    EXPECT_THROW(createDatabaseFromScript(p, bad), ScriptError);
    EXPECT_FALSE(QFile::exists(p.database));

    // A script that cannot be split is refused, naming the file, before any
    // database is made.
    const QString open = dir.filePath(QStringLiteral("open.sql"));
    QFile g(open);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("CREATE TABLE A (X INTEGER);\n/* never closed\nCREATE TABLE B (X INTEGER);\n");
    g.close();
    try {
        createDatabaseFromScript(p, open);
        FAIL();
    } catch (const ScriptError &) {
        // This handler must stand before the general one. A ScriptError would mean that a
        // statement had been run and failed, while the refusal wanted here comes from splitting
        // the text.
        FAIL() << "ran a damaged script";
    } catch (const Error &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EInOutError"));
        EXPECT_TRUE(e.message().contains(open)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("не закрыт"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(p.database));
}
