/*
 * Runs the updater's window against real databases in a temporary folder and judges it by the
 * codes a listening caller receives, by the message boxes shown and by what the databases hold
 * afterwards. The fixture makes that folder the program folder, and writeSettings puts there the
 * files that lead the updater to its databases, so it must be called before a window is activated.
 * runUnattended then plays the calling program and returns the codes of that one run. The later
 * tests first damage a full database, run the updater on it and compare the result with the
 * reference schema or with the state before the run.
 */
#include "core/ProgramFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "platform/winmsg/MessageReceiver.h"
#include "updater/ReferenceSchema.h"
#include "updater/SchemaDiff.h"
#include "updater/SchemaReader.h"
#include "updater/TupdMainFM.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::db;
using platform::winmsg::MessageReceiver;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, and reports no
// failure itself.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT leaves only this helper, so after a failed open the calling test goes on with the
// failure recorded. The file is closed, and so flushed, on return; whoever reads it next finds the
// whole text.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The program folder of a clinic's workstation, a caller listening for the
// updater's messages, and the updater's window started by that caller.
class UpdaterRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The program folder is a global setting, so it has to point at this test's folder before
        // any window is made.
        SetProgramFolder(home.path());
        // From here on boxes are recorded instead of waiting for a click. The service replaced is
        // kept for TearDown.
        previous = platform::ui::setMessageService(&boxes);
        ASSERT_TRUE(caller.listen());
        // A small database for whatever needs one only to connect to.
        smallDb = home.filePath(QStringLiteral("SMALL.FDB"));
        const QString script = home.filePath(QStringLiteral("small.sql"));
        writeText(script, "CREATE TABLE T (A INTEGER);");
        ConnectionParams p;
        p.database = smallDb;
        createDatabaseFromScript(p, script);
    }
    // The recorder is a member of the fixture and dies with it, so the global service must stop
    // pointing at it first.
    void TearDown() override { platform::ui::setMessageService(previous); }

    // A false flag only leaves a file unwritten; it does not delete one written by an earlier call
    // in the same test.
    void writeSettings(const QString &mainDb, const QString &tabDb, bool withWorkstation = true, bool withModule = true)
    {
        if (withWorkstation)
            writeText(home.filePath(QStringLiteral("StatVellor.INI")), "[PATTERN]\r\n");
        if (withModule)
            writeText(home.filePath(QStringLiteral("zundel.dll")), "");
        // Both paths go in through one arg call, which replaces the two places in a single pass,
        // so a path that itself contains "%2" is not expanded again.
        writeText(home.filePath(QStringLiteral("Vexa.INI")),
                  QStringLiteral("[DB_PCName]\r\nDB_PCName=\r\n[STAT_MAIN]\r\nDatabase=%1\r\n[STAT_TAB]\r\nDatabase=%2\r\n")
                      .arg(mainDb, tabDb)
                      .toLocal8Bit());
    }

    UpdaterResources resources() const
    {
        UpdaterResources r;
        r.scriptMain = fileBytes(QStringLiteral(VELLOR_SCRIPTM_PATH));
        r.scriptTab = fileBytes(QStringLiteral(VELLOR_SCRIPTT_PATH));
        // As 7 has no common factor with 256, the bytes run through all 256 values before
        // repeating, zero among them. A store that stopped at a zero byte or converted the bytes
        // as text would fail the later comparison. Each call builds the same bytes, which that
        // comparison relies on.
        for (int i = 0; i < 100000; ++i)
            r.programFile.append(char(i * 7));
        r.version = QStringLiteral("10.2.0.5");
        return r;
    }

    // Starts the window as "Zundel Start,<handle>" and collects the codes
    // the caller receives until the window has closed.
    QVector<quint64> runUnattended()
    {
        // The caller keeps the messages of earlier runs in the same test, so only those past this
        // count belong to this run.
        const qsizetype received = caller.messages().size();
        TupdMainFM window(resources());
        window.setCommandLine({QStringLiteral("Start,") + QString::number(caller.handle())});
        window.show();
        window.FormActivate();
        if (window.isVisible())
            window.close(); // a run that did not start: the caller still hears the close
        QSignalSpy spy(&caller, &MessageReceiver::messageReceived);
        // The size is compared first, so last() is not asked of an empty list and an earlier run's
        // closing code is not taken for this one's. Messages that came before the spy was made
        // still count, because the list is examined and not the spy. The five seconds are allowed
        // for each wait, not for the whole run; when they pass, the codes got so far are returned
        // and the caller's comparison fails instead of hanging.
        while (caller.messages().size() == received || caller.messages().last().wParam != WindowClosing)
            if (!spy.wait(5000))
                break;
        QVector<quint64> codes;
        for (const auto &m : caller.messages().mid(received)) {
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
            EXPECT_EQ(m.message, WM_UPDATER_STATUS);
            codes << m.wParam;
        }
        return codes;
    }

    // Declared first and so destroyed last: the folder is deleted with its files only after the
    // other members are gone. Each test gets a fixture, and a folder, of its own.
    QTemporaryDir home;
    QString smallDb;
    MessageReceiver caller;
    platform::ui::ScriptedMessages boxes;
    // Not owned; only held to be put back.
    platform::ui::MessageService *previous = nullptr;
};

} // namespace

TEST(UpdateModuleName, OnlyZundelDllInAnyCase)
{
    EXPECT_TRUE(TupdMainFM::IsUpdateModule(QStringLiteral("/opt/clinic/zundel.dll")));
    EXPECT_TRUE(TupdMainFM::IsUpdateModule(QStringLiteral("C:\\Clinic\\ZUNDEL.DLL").replace('\\', '/')));
    // The whole file name has to match, not just its beginning.
    EXPECT_FALSE(TupdMainFM::IsUpdateModule(QStringLiteral("/opt/clinic/zundel2.dll")));
    EXPECT_FALSE(TupdMainFM::IsUpdateModule(QString()));
}

TEST_F(UpdaterRunTest, FailuresBeforeTheUpdateReachTheCallerThenTheClose)
{
    struct Case { const char *what; bool workstation; QString main, tab; QVector<quint64> codes; };
    const QString missing = home.filePath(QStringLiteral("NO_SUCH.FDB"));
    // Each case spoils one thing and leaves the rest in order, so the first code names that
    // failure and 8, the close, follows it. In the last case the main database is good, which lets
    // the run get as far as the report database.
    const Case cases[] = {
        {"no StatVellor.INI", false, smallDb, smallDb, {1, 8}},
        {"wrong main database path", true, missing, smallDb, {2, 8}},
        {"wrong report database path", true, smallDb, missing, {3, 8}},
    };
    for (const Case &c : cases) {
        // The cases share one folder, so a file left by the case before would hide its absence in
        // this one.
        QFile::remove(home.filePath(QStringLiteral("StatVellor.INI")));
        writeSettings(c.main, c.tab, c.workstation);
        EXPECT_EQ(runUnattended(), c.codes) << c.what;
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << "an unattended run shows no box";
}

TEST_F(UpdaterRunTest, WithoutTheModuleOrAHandleTheRunDoesNotStart)
{
    writeSettings(smallDb, smallDb, true, /*withModule*/ false);
    // The 8 comes from runUnattended closing the window that is still visible; no code of the
    // updater's own precedes it.
    EXPECT_EQ(runUnattended(), QVector<quint64>{8}) << "the run does not start; the caller hears the close";

    // Now the module is there, so the handle that is no number is the only thing wrong.
    writeSettings(smallDb, smallDb);
    TupdMainFM window(resources());
    window.setCommandLine({QStringLiteral("Start,abc")});
    window.show();
    window.FormActivate();
    EXPECT_FALSE(window.isUnattended());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(UpdaterRunTest, ByHandTheFirstFailureIsShownInAnErrorBox)
{
    writeSettings(smallDb, smallDb, /*withWorkstation*/ false);
    TupdMainFM window(resources());
    window.setCommandLine({});
    window.show();
    window.FormActivate();
    // trigger() calls the connected slots directly, so the box is already recorded when the next
    // line counts it.
    window.findChild<QAction *>(QStringLiteral("actStartUpdate"))->trigger();
    // ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts().first(), QStringLiteral("Не найден файл с описанием БД \n")
                                         + QDir::toNativeSeparators(home.filePath(QStringLiteral("StatVellor.INI"))));
    EXPECT_TRUE(window.isVisible());
}

// An older main database: the reference minus a table, a column, with a
// column of a narrower type and a procedure written otherwise, with rows.
TEST_F(UpdaterRunTest, UpdatesAnOlderDatabaseStoresTheProgramAndASecondRunChangesNothing)
{
    // Built from the same script that later serves as the reference, so the only differences are
    // those made below.
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    const ConnectionParams live = database.params();
    {
        // The block ends this connection before the updater starts on the database.
        Connection db;
        db.connect(live);
        // The procedure's own header is read back so that the ALTER below keeps its parameters and
        // changes only the body.
        const updater::Procedure maxhist = updater::readSchema(db).procedures.value(QStringLiteral("MAXHIST"));
        for (const QString &ddl : {QStringLiteral("DROP TABLE STATES"), QStringLiteral("ALTER TABLE INSURANCE DROP OKATO"),
                                   QStringLiteral("ALTER TABLE MYFILTERS DROP TEXT_F"),
                                   QStringLiteral("ALTER TABLE MYFILTERS ADD TEXT_F VARCHAR(100)"),
                                   QStringLiteral("ALTER PROCEDURE MAXHIST") + maxhist.header()
                                       + QStringLiteral(" AS BEGIN F_HIST = 0; SUSPEND; END")})
            db.execute(ddl);
        // Inserted after the column was dropped, so the row has no OKATO; a value found there
        // later was put in by the run.
        db.execute(QStringLiteral("INSERT INTO INSURANCE (ID, KOD, KOD_REGION, NAME) VALUES (1, 1, 45, 'СМО')"));
        db.execute(QStringLiteral("INSERT INTO MYFILTERS (ID, NAME, TEXT_F, USERID, ONOFF) VALUES (1, 'Свой', '(A=1)', 3, 1)"));
    }
    writeSettings(live.database, smallDb);

    // ASSERT, since nothing below means anything after a failed run; the recorded box texts are
    // printed to help find the cause.
    ASSERT_EQ(runUnattended(), (QVector<quint64>{6, 8})) << boxes.texts().join('\n').toStdString();
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("TempUpd"))).exists());

    const updater::SchemaModel reference = updater::readReferenceSchema(QStringLiteral(VELLOR_SCRIPTM_PATH));
    // Connects afresh each time, so the plan is made from the schema as stored after the run.
    auto remaining = [&] {
        Connection db;
        db.connect(live);
        updater::ConnectionProbe probe(db);
        return updater::planChanges(reference, updater::readSchema(db), probe);
    };
    const updater::ChangePlan left = remaining();
    // Differences the plan refuses to carry out are held apart from its changes, so both must be
    // empty.
    EXPECT_TRUE(left.isEmpty() && left.refusals.isEmpty()) << left.script().toStdString();

    // Fixed ordering keeps row order from looking like a change, and the bar after each value
    // keeps the columns apart: 1 and 23 give "1|23|", while 12 and 3 give "12|3|".
    auto snapshot = [&] {
        Connection db;
        db.connect(live);
        QString s;
        for (const char *sql : {"SELECT ID, KOD, KOD_REGION, NAME, OKATO FROM INSURANCE ORDER BY ID",
                                "SELECT ID, NAME, TEXT_F, USERID, ONOFF FROM MYFILTERS ORDER BY ID",
                                "SELECT KOD, NAMEST FROM STATES ORDER BY KOD", "SELECT ID_USERS, LOGIN_NAME FROM USERS ORDER BY 1",
                                "SELECT ID, KOD FROM VISIT_PLACE_SERVICE ORDER BY ID"})
            for (const Row &r : db.query(QString::fromLatin1(sql)).rows)
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s;
    };
    {
        Connection db;
        db.connect(live);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT OKATO FROM INSURANCE WHERE ID = 1")).toString(), "11100");
        // The text has to survive the change from VARCHAR(100) to the reference type.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT TEXT_F FROM MYFILTERS WHERE ID = 1")).toString(), "(A=1)");
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS")).toInt(), 1);
        // The table was dropped above, so its rows can only come from the run.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STATES")).toInt(), 246);
        const QueryResult stored = db.query(QStringLiteral("SELECT APP_FILE, FILE_VERSION FROM SYSTEM_OPTIONS"));
        ASSERT_EQ(stored.rows.size(), 1);
        EXPECT_EQ(stored.rows[0][0].toByteArray(), resources().programFile);
        EXPECT_EQ(stored.rows[0][1].toString(), QStringLiteral("10.2.0.5"));
    }

    // Taken after the first run: the second must find nothing left to change in structure or rows.
    const QString before = snapshot();
    EXPECT_EQ(runUnattended(), (QVector<quint64>{6, 8}));
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(snapshot(), before);
}

// A step after the structure update fails (the program store is refused by
// a trigger): the database is put back as it was before the run, and the
// caller hears code 5.
TEST_F(UpdaterRunTest, AFailingLaterStepPutsTheDatabaseBackAsItWas)
{
    platform::db::testing::TestDatabase database(QStringLiteral(VELLOR_SCRIPTM_PATH));
    const ConnectionParams live = database.params();
    auto state = [&] {
        Connection db;
        db.connect(live);
        QString s;
        // Table and column are counted in the system tables, because selecting from them directly
        // would fail while they are absent.
        for (const char *sql : {"SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'STATES'",
                                "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'INSURANCE' "
                                "AND RDB$FIELD_NAME = 'OKATO'",
                                "SELECT ID, KOD, NAME FROM INSURANCE ORDER BY ID",
                                "SELECT FILE_VERSION FROM SYSTEM_OPTIONS"})
            for (const Row &r : db.query(QString::fromLatin1(sql)).rows)
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s;
    };
    {
        Connection db;
        db.connect(live);
        // The trigger lets other updates of the row pass and raises its exception only when a
        // program file is being stored.
        for (const QString &ddl : {QStringLiteral("DROP TABLE STATES"), QStringLiteral("ALTER TABLE INSURANCE DROP OKATO"),
                                   QStringLiteral("CREATE EXCEPTION E_NO_STORE 'Хранение запрещено'"),
                                   QStringLiteral("CREATE TRIGGER SO_NO_STORE FOR SYSTEM_OPTIONS BEFORE UPDATE AS "
                                                  "BEGIN IF (NEW.APP_FILE IS NOT NULL) THEN EXCEPTION E_NO_STORE; END")})
            db.execute(ddl);
        db.execute(QStringLiteral("INSERT INTO INSURANCE (ID, KOD, KOD_REGION, NAME) VALUES (1, 1, 45, 'СМО')"));
    }
    // Taken after the drops, so the old structure is what must come back. The text starts
    // "0|0|1|1|СМО|": no STATES, no OKATO, then the one row. Had the structure update stayed, it
    // would start "1|1|".
    const QString before = state();
    writeSettings(live.database, smallDb);

    EXPECT_EQ(runUnattended(), (QVector<quint64>{5, 8}));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(QFile::exists(live.database + QStringLiteral(".zundel.fbk")));
    EXPECT_FALSE(QFile::exists(live.database + QStringLiteral(".zundel.run"))) << "the update is over: no mark";
}
