/*
 * Runs the structure update against real databases and checks both the resulting schema and the
 * stored rows. A test builds an older database, either from an older script or by taking objects
 * out of a current one, calls updateStructure() with a reference script and then plans again to
 * see that nothing is left to change. Refused plans and change scripts that break part-way must
 * leave the database as it was. The checks open connections of their own, so they read what was
 * committed.
 */
#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/testing/TestDatabase.h"
#include "updater/ReferenceSchema.h"
#include "updater/SafetyCopy.h"
#include "updater/SchemaReader.h"
#include "updater/StructureUpdate.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updater;
using namespace platform::db;

namespace {

QString dataFile(const char *name) { return QStringLiteral(UPDATER_TEST_DATA "/") + QLatin1String(name); }

// The databases and scripts made through these helpers live in dir, a temporary directory that is
// removed with the fixture, so one test does not meet the files of another.
class StructureUpdateTest : public ::testing::Test {
protected:
    // A database built from a script file.
    ConnectionParams database(const QString &name, const QString &scriptFile)
    {
        // Only the file is set; the other parameters keep their defaults, and the tests connect
        // with the same values.
        ConnectionParams p;
        p.database = dir.filePath(name + QStringLiteral(".FDB"));
        createDatabaseFromScript(p, scriptFile);
        return p;
    }
    QString writeScript(const QString &name, const QString &text)
    {
        // The text is written as UTF-8, and f closes when it goes out of scope, so the script is
        // complete on disk by the time the caller gets the path.
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    // The name is fixed, so a test that runs the update several times hands over the same path
    // each time.
    QString changeScript() const { return dir.filePath(QStringLiteral("ResMAIN.sql")); }

    // What would still be changed after a run.
    ChangePlan remaining(const ConnectionParams &live, const QString &referenceScript)
    {
        // Plans from scratch instead of relying on the result of the run: the reference script and
        // the live catalogue are read again and compared. The probe works on db, so db has to stay
        // connected until planChanges() returns. Refusals are listed apart from the statements,
        // which is why several tests look at both.
        const SchemaModel ref = readReferenceSchema(referenceScript);
        Connection db;
        db.connect(live);
        ConnectionProbe probe(db);
        return planChanges(ref, readSchema(db), probe);
    }

    QTemporaryDir dir;
};

// Tests read the columns by index: 1 is the name, 2 the city, 3 the active flag, 4 the user. USER
// is a reserved word and has to be quoted. The order by ID lets two results be compared as a
// whole.
QVector<Row> personRows(const ConnectionParams &p)
{
    Connection db;
    db.connect(p);
    return db.query(QStringLiteral("SELECT ID, NAME, CITY, ACTIVE, \"USER\" FROM PERSON ORDER BY ID")).rows;
}

} // namespace

TEST_F(StructureUpdateTest, BringsAnOlderDatabaseToTheReferenceKeepingItsRows)
{
    const ConnectionParams live = database(QStringLiteral("OLD"), dataFile("older.sql"));
    const StructureUpdateResult r = updateStructure(live, dataFile("reference.sql"), changeScript());
    // Ends the test on failure, with the planned script in the message, since the checks below
    // assume that the update went through.
    ASSERT_TRUE(r.ok()) << r.error.toStdString() << "\n" << r.plan.script().toStdString();

    // The change script was written where asked, as it ran.
    QFile f(changeScript());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file and the plan must hold the same text, so the file can be read as the record of what
    // ran.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), r.plan.script());

    const ChangePlan left = remaining(live, dataFile("reference.sql"));
    EXPECT_TRUE(left.isEmpty() && left.refusals.isEmpty()) << left.script().toStdString();

    const QVector<Row> rows = personRows(live);
    // The rows are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Тамбов"));
    EXPECT_EQ(rows[0][3].toInt(), 1);
    EXPECT_EQ(rows[0][4].toInt(), 7);
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("Мичуринск"));
    EXPECT_EQ(rows[1][3].toInt(), 0) << "the null flag is filled with the domain's default";
    // Nulls are filled only where the reference needs it: USER of the second person stays null
    // while ACTIVE became 0.
    EXPECT_TRUE(rows[1][4].isNull());

    // The new objects work: trigger, generator, table, procedure, exception.
    Connection db;
    db.connect(live);
    // With the generator at 10 and no ID in the insert, MAX(ID) becomes 11 only if the new trigger
    // drew the next number.
    db.setGenerator(QStringLiteral("GEN_PERSON_ID"), 10);
    db.execute(QStringLiteral("INSERT INTO PERSON (NAME, CITY, ACTIVE) VALUES ('Сидоров', 'Моршанск', 1)"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MAX(ID) FROM PERSON")).toInt(), 11);
    db.execute(QStringLiteral("INSERT INTO NOTE (ID, PERSON_ID, TEXT_N) VALUES (1, 2, 'x')"));
    EXPECT_EQ(db.scalar(QStringLiteral("EXECUTE PROCEDURE NOTE_COUNT(2)")).toInt(), 1);
    // The query has to throw: reaching ADD_FAILURE() means that the procedure accepted person 99.
    // The text is checked too, because its Cyrillic letters and double quotes have to survive the
    // way through script, catalogue and error message.
    try {
        db.query(QStringLiteral("EXECUTE PROCEDURE NOTE_COUNT(99)"));
        ADD_FAILURE() << "the exception was not raised";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Не найден \"человек\" для заметки"))) << e.what();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT FIRST 1 F_NAME FROM PERSON_GET")).toString(), QStringLiteral("Иванов"));
}

TEST_F(StructureUpdateTest, SecondRunFindsNothingAndChangesNoData)
{
    const ConnectionParams live = database(QStringLiteral("OLD"), dataFile("older.sql"));
    // The first run must succeed, or an empty second plan would say nothing about repeating it.
    ASSERT_TRUE(updateStructure(live, dataFile("reference.sql"), changeScript()).ok());
    const QVector<Row> before = personRows(live);

    const StructureUpdateResult again = updateStructure(live, dataFile("reference.sql"), changeScript());
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    // A statement left here would mean a difference that the update finds but does not settle, so
    // that it would come back on each run.
    EXPECT_TRUE(again.plan.isEmpty()) << again.plan.script().toStdString();
    EXPECT_EQ(personRows(live), before);
}

TEST_F(StructureUpdateTest, RefusedChangesNameTheColumnAndApplyNothing)
{
    // The fields reference and older hold whole scripts, and named is the column that the error
    // text must contain.
    struct Case { const char *what, *reference, *older, *named; };
    // Widening INTEGER to BIGINT is fine for a plain column, but ID is the primary key here. Two
    // cases depend on the rows: a stored null cannot become NOT NULL, and a new required column
    // without a default has no value for the row already there.
    const Case cases[] = {
        {"narrower type", "CREATE TABLE T (A VARCHAR(10));", "CREATE TABLE T (A VARCHAR(20));", "T.A"},
        {"not null over nulls", "CREATE TABLE T (A INTEGER NOT NULL);",
         "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (NULL); COMMIT;", "T.A"},
        {"key column type", "CREATE TABLE T (ID BIGINT NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID));",
         "CREATE TABLE T (ID INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID));", "T.ID"},
        {"required column for rows", "CREATE TABLE T (ID INTEGER, B INTEGER NOT NULL);",
         "CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1); COMMIT;", "T.B"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The number goes into the file names, so that each case gets its own scripts and its own
        // database.
        ++n;
        // The reference also has a table the older database lacks: it must stay missing.
        const QString ref = writeScript(QStringLiteral("ref%1.sql").arg(n),
                                        QString::fromUtf8(c.reference) + QStringLiteral(" CREATE TABLE EXTRA (X INTEGER);"));
        const QString old = writeScript(QStringLiteral("old%1.sql").arg(n), QString::fromUtf8(c.older));
        const ConnectionParams live = database(QStringLiteral("DB%1").arg(n), old);
        const StructureUpdateResult r = updateStructure(live, ref, changeScript());
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.named))) << c.what << ": " << r.error.toStdString();
        Connection db;
        db.connect(live);
        // One refusal must stop the whole plan: EXTRA could be created on its own, yet it has to
        // be absent.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EXTRA'")).toInt(), 0)
            << c.what;
    }
}

// The catalogue as text: what a change script may alter, without the
// internal numbers a restore renumbers.
QStringList catalogue(const ConnectionParams &p)
{
    Connection db;
    db.connect(p);
    QStringList out;
    // TRIM removes the padding of the catalogue's CHAR names, and COALESCE makes a null flag equal
    // to 0. Source texts are BLOBs and are cast so that they compare as text. The field source
    // name serves the join but is not returned, and constraints named INTEG_ are left out, because
    // Firebird numbers such names itself.
    const char *const queries[] = {
        "SELECT TRIM(RDB$RELATION_NAME), CAST(RDB$VIEW_SOURCE AS VARCHAR(8000)) FROM RDB$RELATIONS "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
        "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), rf.RDB$FIELD_POSITION, f.RDB$FIELD_TYPE, "
        "f.RDB$FIELD_LENGTH, COALESCE(rf.RDB$NULL_FLAG, 0), CAST(rf.RDB$DEFAULT_SOURCE AS VARCHAR(1000)) "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2",
        "SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), COALESCE(RDB$UNIQUE_FLAG, 0), "
        "COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
        "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_TYPE, COALESCE(RDB$TRIGGER_INACTIVE, 0), "
        "CAST(RDB$TRIGGER_SOURCE AS VARCHAR(8000)) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
        "SELECT TRIM(RDB$PROCEDURE_NAME), CAST(RDB$PROCEDURE_SOURCE AS VARCHAR(8000)) FROM RDB$PROCEDURES "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
        "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
        "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_TYPE) "
        "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_' ORDER BY 1",
    };
    // The queries run in a fixed order and sort their rows, so equal catalogues give lists that
    // are equal line by line.
    for (const char *q : queries)
        for (const Row &r : db.query(QString::fromLatin1(q)).rows) {
            // A null, such as a column without a default, becomes an empty cell.
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
    return out;
}

// A change script with a statement made to fail part-way leaves the
// database as it was, both when one transaction can hold the whole script
// (rolled back) and when a statement needs the DDL before it committed (run
// again with commits after a copy, and the copy restored).
TEST_F(StructureUpdateTest, ChangeScriptFailingPartWayLeavesTheDatabaseAsItWas)
{
    // The view asks for a column that PERSON does not have, so the server rejects it after the
    // statements before it have run.
    const QString failing = QStringLiteral("CREATE VIEW BROKEN AS SELECT NO_SUCH_COLUMN FROM PERSON;\n");
    // The field withCopy decides whether the runner is handed a SafetyCopy, and restored says
    // whether that copy must have been taken by the end.
    struct Case { const char *what; QString script; bool withCopy; bool restored; };
    // In the first script no statement uses what an earlier one created, so nothing has to be
    // committed on the way. In the second, EXTRA1 and EXTRA are filled after they are created, and
    // Firebird needs the DDL committed before that. The failing view comes last, so the number of
    // semicolons is its position: 5 in the first script, 6 in the second.
    const Case cases[] = {
        {"one transaction", QStringLiteral("ALTER TABLE PERSON ADD EXTRA1 INTEGER;\n"
                                           "CREATE TABLE EXTRA (X INTEGER);\n"
                                           "CREATE SEQUENCE GEN_EXTRA;\n"
                                           "UPDATE PERSON SET NAME = 'Изменён';\n") + failing,
         false, false},
        {"commits needed", QStringLiteral("ALTER TABLE PERSON ADD EXTRA1 INTEGER;\n"
                                          "UPDATE PERSON SET EXTRA1 = 5;\n"
                                          "CREATE TABLE EXTRA (X INTEGER);\n"
                                          "INSERT INTO EXTRA VALUES (1);\n"
                                          "UPDATE PERSON SET NAME = 'Изменён';\n") + failing,
         true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const ConnectionParams live = database(QStringLiteral("FAIL%1").arg(n), dataFile("older.sql"));
        // Both the structure and the rows are recorded before the script runs, since it changes
        // names in PERSON as well as tables.
        const QStringList before = catalogue(live);
        const QVector<Row> rows = personRows(live);
        const QString script = writeScript(QStringLiteral("change%1.sql").arg(n), c.script);

        // The object exists in both cases so that taken() can be asked, but only the second case
        // hands it to the runner.
        SafetyCopy copy(live);
        const QString error = runChangeScript(live, script, c.withCopy ? &copy : nullptr);

        // The failing statement is named as before: the view, the sixth.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Оператор %1 ").arg(c.script.count(QLatin1Char(';')))))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("CREATE VIEW BROKEN"))) << error.toStdString();
        EXPECT_EQ(copy.taken(), c.restored);
        // Joined into one text, so that a failure prints the two catalogues in full.
        EXPECT_EQ(catalogue(live).join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(personRows(live), rows);
        // After discard() no file may remain, whether a copy was taken or not.
        copy.discard();
        EXPECT_FALSE(QFile::exists(copy.file()));
    }
}

// An old database created from a WIN1251 script holds its exception texts in
// that code page; the update re-creates them so that they read back right.
TEST_F(StructureUpdateTest, ExceptionTextsStoredInTheOldCodePageAreRecreated)
{
    // The old database is made by Firebird's own isql, looked up on the PATH. Where the tool is
    // missing the test is skipped, not failed.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    const QString text = QStringLiteral("Данный рабочий день заблокирован!");
    const QString path = dir.filePath(QStringLiteral("OLD1251.FDB"));
    QStringEncoder to1251("windows-1251");
    // The whole script is turned into WIN1251 bytes to match its SET NAMES line. The call
    // arg(path, text) fills both places in one pass, so a percent sign in the path cannot be taken
    // for a place to fill.
    const QByteArray oldScript = to1251.encode(
        QStringLiteral("SET SQL DIALECT 3;\nSET NAMES WIN1251;\nCREATE DATABASE '%1' USER 'SYSDBA' "
                       "DEFAULT CHARACTER SET WIN1251;\nCREATE EXCEPTION SCHEDULE_BLOCKED '%2';\nCOMMIT;\n")
            .arg(path, text));
    const QString oldFile = dir.filePath(QStringLiteral("old1251.sql"));
    {
        // The block closes the file before isql is started, so that isql reads the script
        // complete.
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldScript);
    }
    QProcess p;
    // The option -ch sets the connection's character set to the one the script is written in, and
    // -i names the script to run.
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1251"), QStringLiteral("-i"), oldFile});
    // Waits for at most 60000 ms, one minute; a tool that hangs fails the test instead of blocking
    // it.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // The reference holds the same text, written as UTF-8, so the two sides differ only in how the
    // text is stored.
    const QString ref = writeScript(QStringLiteral("ref.sql"), QStringLiteral("CREATE EXCEPTION SCHEDULE_BLOCKED '%1';").arg(text));
    ConnectionParams live;
    live.database = path;
    const StructureUpdateResult r = updateStructure(live, ref, changeScript());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Exactly one statement is expected: the exception is made again, and the WIN1251 default of
    // the database leads to no other change.
    ASSERT_EQ(r.plan.statements.size(), 1);
    EXPECT_TRUE(r.plan.statements[0].startsWith(QStringLiteral("CREATE OR ALTER EXCEPTION SCHEDULE_BLOCKED")));

    Connection db;
    db.connect(live);
    // The text is read through readSchema(), the same reader that remaining() uses for its plan
    // below.
    EXPECT_EQ(readSchema(db).exceptions.value(QStringLiteral("SCHEDULE_BLOCKED")), text);
    db.disconnect();
    EXPECT_TRUE(remaining(live, ref).isEmpty());
}

// A database of the program before the schedule's restore log and the
// ambulance calls' key map: the update adds both, and replaces the six
// schedule triggers that let a transaction through on the context mark
// alone with those that ask for its row of the log.
TEST_F(StructureUpdateTest, BringsTheRestoreLogItsTriggersAndTheCallKeysToAnOlderDatabase)
{
    // The database starts out from the current script and is then taken back to the older state by
    // hand. The same script can therefore serve as the reference and as the expected end.
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    const ConnectionParams live = database.params();
    // The list goes into SQL IN clauses as it stands, hence the quotes and commas inside it.
    const QString triggers = QStringLiteral("'SCHEDULE_DETAIL_BD', 'SCHEDULE_DETAIL_BI', 'SCHEDULE_DETAIL_BU', "
                                            "'SCHEDULE_MASTER_BD', 'SCHEDULE_MASTER_BI', 'SCHEDULE_MASTER_BU'");
    // Counts over a new connection how many of the six triggers mention the log: 0 once they are
    // taken back, 6 after the update.
    const auto readingTheLog = [&] {
        Connection db;
        db.connect(live);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN (%1) AND "
                                        "RDB$TRIGGER_SOURCE CONTAINING 'SCHEDULE_RESTORE_LOG'")
                             .arg(triggers))
            .toInt();
    };
    {
        Connection db;
        db.connect(live);
        // Has to match the trigger source to the letter, including the line break and the six
        // spaces. The ASSERT in the loop ends the test when the wording in the script has changed,
        // because remove() would then take nothing out without a word.
        const QString logCheck = QStringLiteral(
            "\n      AND EXISTS (SELECT 1 FROM SCHEDULE_RESTORE_LOG WHERE TRANSACTION_ID = CURRENT_TRANSACTION)");
        for (const Row &r : db.query(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                                    "WHERE RDB$TRIGGER_NAME IN (%1)")
                                         .arg(triggers))
                                .rows) {
            QString source = r.at(1).toString();
            ASSERT_TRUE(source.contains(logCheck)) << source.toStdString();
            source.remove(logCheck);
            // The source in the catalogue begins at AS, so the name in front of it completes the
            // statement. The trigger's event and position are not given and therefore stay as they
            // are.
            db.execute(QStringLiteral("ALTER TRIGGER ") + r.at(0).toString() + QLatin1Char(' ') + source);
        }
        // Firebird refuses to drop an object that others still depend on. The schedule triggers
        // have let go of the log above, and the log's own triggers are dropped before the table,
        // the exception and the generator.
        for (const char *ddl : {"DROP TRIGGER SCHEDULE_RESTORE_LOG_BI", "DROP TRIGGER SCHEDULE_RESTORE_LOG_BU",
                                "DROP TRIGGER SCHEDULE_RESTORE_LOG_BD", "DROP TABLE SCHEDULE_RESTORE_LOG",
                                "DROP EXCEPTION SCHEDULE_RESTORE_LOG_KEPT", "DROP GENERATOR GEN_SCHEDULE_RESTORE_LOG_ID",
                                "DROP TABLE SMP_CALL_KEYS"})
            db.execute(QString::fromLatin1(ddl));
    }
    // If taking the database back had failed, the count of 6 below would pass without the update
    // doing anything.
    ASSERT_EQ(readingTheLog(), 0);

    const StructureUpdateResult r = updateStructure(live, QStringLiteral(VELLOR_SCRIPTM_PATH), changeScript());
    ASSERT_TRUE(r.ok()) << r.error.toStdString() << "\n" << r.plan.script().toStdString();
    const ChangePlan left = remaining(live, QStringLiteral(VELLOR_SCRIPTM_PATH));
    EXPECT_TRUE(left.isEmpty() && left.refusals.isEmpty()) << left.script().toStdString();
    // Each of the six triggers has to ask for the log again, not just some of them.
    EXPECT_EQ(readingTheLog(), 6);
    Connection db;
    db.connect(live);
    db.execute(QStringLiteral("INSERT INTO SCHEDULE_RESTORE_LOG (ID_USER) VALUES (0)"));
    // A row may be added but not deleted: the error shows that the log's protection came back
    // together with the table.
    EXPECT_THROW(platform::db::testing::byHand(db, QStringLiteral("DELETE FROM SCHEDULE_RESTORE_LOG")), Error);
    db.execute(QStringLiteral("INSERT INTO SMP_CALL_KEYS (PACKAGE_KEY, ID_SMP_CALLS) VALUES (20, 1)"));
}

// A database of the program before the number series: the update adds the
// table, its procedure and the triggers that raise a series, and a draw
// then makes its row from the numbers stored.
TEST_F(StructureUpdateTest, BringsTheNumberSeriesToAnOlderDatabase)
{
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    const ConnectionParams live = database.params();
    {
        Connection db;
        db.connect(live);
        // Dependents go first: the triggers, then the procedure, then the table.
        for (const char *ddl : {"DROP TRIGGER VISITS_AI_NUMBERS", "DROP TRIGGER VISITS_AU_NUMBERS",
                                "DROP TRIGGER SERVICES_AI_NUMBERS", "DROP TRIGGER SERVICES_AU_NUMBERS",
                                "DROP TRIGGER STACIONAR_AI_NUMBERS", "DROP TRIGGER STACIONAR_AU_NUMBERS",
                                "DROP PROCEDURE NUMBER_SERIES_RAISE", "DROP TABLE NUMBER_SERIES"})
            db.execute(QString::fromLatin1(ddl));
    }
    const StructureUpdateResult r = updateStructure(live, QStringLiteral(VELLOR_SCRIPTM_PATH), changeScript());
    ASSERT_TRUE(r.ok()) << r.error.toStdString() << "\n" << r.plan.script().toStdString();
    const ChangePlan left = remaining(live, QStringLiteral(VELLOR_SCRIPTM_PATH));
    EXPECT_TRUE(left.isEmpty() && left.refusals.isEmpty()) << left.script().toStdString();
    Connection db;
    db.connect(live);
    // The series starts at 5, and storing the history number '9' has to raise it to 9. If the
    // insert trigger or its procedure had not come back, LAST_NUMBER would still be 5.
    db.execute(QStringLiteral("INSERT INTO NUMBER_SERIES (SERIES, SERIES_YEAR, LAST_NUMBER) VALUES ('HISTORY_NUM', 0, 5)"));
    db.execute(QStringLiteral("INSERT INTO STACIONAR (IDH, HISTORY_NUM) VALUES (1, '9')"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT LAST_NUMBER FROM NUMBER_SERIES WHERE SERIES = 'HISTORY_NUM'")).toLongLong(),
              9);
}

// A database of the program before the immunisation views' triggers compared
// the base row: the update gives them back their compare and its exception,
// and a write through a view over a base row changed meanwhile is refused.
TEST_F(StructureUpdateTest, BringsTheViewTriggersCompareToAnOlderDatabase)
{
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    const ConnectionParams live = database.params();
    // Finds the triggers by the exception's name in their source, so no list of trigger names has
    // to be kept here.
    const auto comparing = [&] {
        Connection db;
        db.connect(live);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_SOURCE CONTAINING "
                                        "'ROW_CHANGED_ELSEWHERE'"))
            .toInt();
    };
    // The number is taken from the fresh database and compared with the count after the update, so
    // it need not be adjusted when triggers are added. It must be above 0, or the last comparison
    // would be 0 with 0.
    const int triggers = comparing();
    ASSERT_GT(triggers, 0);
    {
        Connection db;
        db.connect(live);
        // The triggers are emptied, not dropped: name and event stay, so the update has to notice
        // that the source differs. The procedures further down lose their parameters along with
        // the body, because ALTER PROCEDURE replaces the whole definition, and the update has to
        // bring back both.
        for (const Row &r : db.query(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE "
                                                    "RDB$TRIGGER_SOURCE CONTAINING 'ROW_CHANGED_ELSEWHERE'"))
                                .rows)
            db.execute(QStringLiteral("ALTER TRIGGER %1 AS BEGIN POST_EVENT 'DUMMY_EVENT'; END").arg(r.at(0).toString()));
        // The trees' procedures that compare (no procedure calls them).
        for (const Row &r : db.query(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE "
                                                    "RDB$PROCEDURE_SOURCE CONTAINING 'ROW_CHANGED_ELSEWHERE'"))
                                .rows)
            db.execute(QStringLiteral("ALTER PROCEDURE %1 AS BEGIN EXIT; END").arg(r.at(0).toString()));
        // Possible only now that no trigger or procedure names the exception any longer.
        db.execute(QStringLiteral("DROP EXCEPTION ROW_CHANGED_ELSEWHERE"));
    }
    ASSERT_EQ(comparing(), 0);

    const StructureUpdateResult r = updateStructure(live, QStringLiteral(VELLOR_SCRIPTM_PATH), changeScript());
    ASSERT_TRUE(r.ok()) << r.error.toStdString() << "\n" << r.plan.script().toStdString();
    const ChangePlan left = remaining(live, QStringLiteral(VELLOR_SCRIPTM_PATH));
    EXPECT_TRUE(left.isEmpty() && left.refusals.isEmpty()) << left.script().toStdString();
    EXPECT_EQ(comparing(), triggers);
    Connection db;
    db.connect(live);
    // The vaccine and its kind are stored first, because the IMUN_SHEM row refers to them through
    // IDI and ID_VID.
    db.execute(QStringLiteral("INSERT INTO IMUN (IDI, NAME_IMUN) VALUES (10, 'Корь')"));
    db.execute(QStringLiteral("INSERT INTO IMUN_VID (IDV, NAME_VID) VALUES (1, 'V1')"));
    db.execute(QStringLiteral("INSERT INTO IMUN_SHEM (IDS, IDI, ID_VID, IMUN_POSITION) VALUES (101, 10, 1, 1)"));
    // Another transaction commits between the view row found and the base write.
    db.execute(QStringLiteral("CREATE TRIGGER A_OTHER_DESK FOR IMUN_SHEM_ITEMS ACTIVE BEFORE UPDATE POSITION 0 AS "
                              "BEGIN IN AUTONOMOUS TRANSACTION DO UPDATE IMUN_SHEM SET IMUN_POSITION = 5 WHERE IDS = 101; END"));
    // IMUN_POSITION is 1 when the UPDATE finds the view row. A_OTHER_DESK then commits 5 in its
    // autonomous transaction, and the view's own trigger, comparing the base row with the old
    // value 1, meets 5 and refuses to write 2. Firebird fires triggers of one phase by position
    // and then by name, so position 0 and the leading A put this one early.
    try {
        platform::db::testing::byHand(db, QStringLiteral("UPDATE IMUN_SHEM_ITEMS SET IMUN_POSITION = 2 WHERE IDS = 101"));
        ADD_FAILURE() << "written over the other transaction's change";
    } catch (const Error &e) {
        // The exception raised by the compare has to reach the caller as an update conflict, not
        // as a general database error.
        EXPECT_EQ(e.kind(), ErrorKind::UpdateConflict) << e.message().toStdString();
    }
    // The 5 stays because the autonomous transaction committed by itself, and nothing of the
    // refused 2 is left.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IMUN_POSITION FROM IMUN_SHEM WHERE IDS = 101")).toInt(), 5);
}
