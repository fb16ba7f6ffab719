// Backup names, the restore's holding name, and backup/restore of real
// databases: embedded, through a local server, and the restore that keeps
// the old file aside.
#include "admin/DatabaseBackup.h"

#include <QRegularExpression>

#include "platform/db/Connection.h"
#include "platform/db/Services.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::testing::RowBuilder;
using platform::db::testing::TestDatabase;

namespace {

// The proposed name puts the date as day_month_year after the part of the file name before its
// first dot; the hold name toggles a '#' at that same place. Only the last path component counts,
// with either kind of slash, so the dot in "/srv/my.db/" is passed over.
TEST(AdminBackupNames, ProposedNameAndHoldName)
{
    // Day and month differ, so a name with the two swapped would not match 05_03.
    const QDate day(2024, 3, 5);
    // STAT.GDB and STAT#.GDB are each other's hold name, so a database that already carries the
    // '#' still gets a different one. For stat.main.fdb the split is at the first dot, which gives
    // stat#.main.fdb and not stat.main#.fdb; a name without a dot gets the '#' at its end.
    const struct {
        const char *path, *backup, *hold;
    } cases[] = {
        {"STAT.GDB", "STAT_05_03_2024.gbk", "STAT#.GDB"},
        {"STAT#.GDB", "STAT#_05_03_2024.gbk", "STAT.GDB"},
        {"/srv/db/stat.main.fdb", "stat_05_03_2024.gbk", "/srv/db/stat#.main.fdb"},
        {"C:\\DB\\TAB.GDB", "TAB_05_03_2024.gbk", "C:\\DB\\TAB#.GDB"},
        {"/srv/db/NODOT", "NODOT_05_03_2024.gbk", "/srv/db/NODOT#"},
        {"/srv/my.db/STAT.GDB", "STAT_05_03_2024.gbk", "/srv/my.db/STAT#.GDB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProposedBackupFileName(QString::fromUtf8(c.path), day), QString::fromUtf8(c.backup));
        EXPECT_EQ(RestoreHoldName(QString::fromUtf8(c.path)), QString::fromUtf8(c.hold));
    }
}

TEST(AdminBackupNames, TheEnginesReportLinesReadInRussian)
{
    // Spaces after "gbak:" and at the end of a line vary and must not reach the result. A step the
    // translation does not know, like the last one, loses just its prefix and is passed on as it
    // is.
    const std::pair<const char *, const char *> cases[] = {
        {"gbak:    writing data for table PATIENT ", "копирование: данные таблицы PATIENT"},
        {"gbak:120 records written ", "записано строк: 120"},
        {"gbak:   7 records restored ", "восстановлено строк: 7"},
        {"gbak:restoring generator GEN_X value: 5 ", "восстановление: генератор GEN_X = 5"},
        {"gbak:writing stored procedures", "копирование: процедуры"},
        {"gbak:closing file, committing, and finishing. 801792 bytes written ", "копия записана: 801792 байт"},
        {"gbak:something new", "something new"},
    };
    for (const auto &[line, shown] : cases)
        EXPECT_EQ(ServiceLineText(QString::fromUtf8(line)), QString::fromUtf8(shown)) << line;
}

TEST(AdminBackupNames, OnlyThisMachineIsLocal)
{
    // An empty server name means the embedded engine. The comparison ignores case, and a port
    // after the slash does not make this machine remote.
    for (const QString &s : {QString(), QStringLiteral("localhost"), QStringLiteral("LOCALHOST"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("localhost/3051"),
                             QSysInfo::machineHostName().toUpper()})
        EXPECT_TRUE(IsLocalServer(s)) << s.toStdString();
    EXPECT_FALSE(IsLocalServer(QStringLiteral("SERVER-PC")));
    EXPECT_FALSE(IsLocalServer(QStringLiteral("10.0.0.7")));
    EXPECT_FALSE(IsLocalServer(QStringLiteral("10.0.0.7/3050")));
}

// Rows of a few tables, seed and test rows alike, as text.
QStringList snapshot(const ConnectionParams &params)
{
    // The connection lives only as long as this call: a restore is refused while another
    // connection is attached, so none may be left behind by taking a snapshot.
    Connection c(QStringLiteral("SNAPSHOT"));
    c.connect(params);
    QStringList out;
    // Each query is ordered, because a restored file need not return its rows in the same physical
    // order as the original.
    for (const char *sql : {"SELECT USL, KOD FROM STAC_OPER_USL ORDER BY USL",
                            "SELECT ID_USER_TYPE, NAME_USER_TYPE FROM USER_TYPES ORDER BY 1",
                            "SELECT IDP, LAST_NAME FROM PATIENT ORDER BY IDP"}) {
        const auto r = c.query(QString::fromLatin1(sql));
        for (const auto &row : r.rows) {
            QStringList cells;
            // A null would turn into an empty string in toString(), so it gets its own mark;
            // otherwise a restore that changed one into the other would go unnoticed.
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        // The separator is written for an empty table too, so rows cannot seem to move from one
        // table to the next.
        out << QStringLiteral("--");
    }
    return out;
}

void addCodes(const ConnectionParams &params, const QStringList &usl)
{
    Connection c(QStringLiteral("ROWS"));
    c.connect(params);
    // Numbering restarts at 1 with each call, so a row added later repeats a KOD and is told apart
    // by its USL.
    int kod = 1;
    for (const QString &u : usl)
        RowBuilder(c, QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), u).set(QStringLiteral("KOD"), kod++).insert();
}

// Each test works on its own copy of the database in a temporary folder, with two known operation
// codes added. Restores can therefore replace the file without touching the source database.
class AdminBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so the tests can rely on
        // the folder and the copied file.
        ASSERT_TRUE(dir.isValid());
        source = std::make_unique<TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        // The main database's usual file name.
        stat = dir.filePath(QStringLiteral("STAT.GDB"));
        ASSERT_TRUE(QFile::copy(source->path(), stat));
        params = source->params();
        params.database = stat;
        addCodes(params, {QStringLiteral("А16.01.001"), QStringLiteral("B01.002")});
    }
    // Spelled out instead of calling RestoreHoldName, so the file tests do not depend on the
    // function they check.
    QString held() const { return dir.filePath(QStringLiteral("STAT#.GDB")); }

    QTemporaryDir dir;
    std::unique_ptr<TestDatabase> source;
    QString stat;
    ConnectionParams params;
};

TEST_F(AdminBackupTest, BackupAndRestoreIntoANewFileGiveEqualDataEmbedded)
{
    const QString gbk = dir.filePath(ProposedBackupFileName(stat, QDate(2024, 3, 5)));
    QStringList lines;
    // The report lines of the backup and of the restore below go into one list, and both are
    // checked for translation at the end.
    platform::db::backupDatabase(params, gbk, [&](const QString &line) { lines << line; });
    EXPECT_GT(lines.size(), 0);
    ConnectionParams copy = params;
    copy.database = dir.filePath(QStringLiteral("COPY.GDB"));
    platform::db::restoreDatabase(copy, gbk, false, [&](const QString &line) { lines << line; });
    EXPECT_EQ(snapshot(copy), snapshot(params));

    // The status line says each step in Russian words: no English word of
    // the engine's report is left (names, numbers and paths are).
    static const QRegularExpression englishWord(QStringLiteral("(^|\\s)[a-z]{3,}[,.]?(\\s|$)"));
    // The pattern finds a whole lower-case word of three or more letters between spaces.
    // "something new" would fail on "something", while GEN_X or a table name in capitals passes.
    for (const QString &line : std::as_const(lines)) {
        QString shown = ServiceLineText(line);
        shown.remove(QRegularExpression(QStringLiteral("\\S*/\\S*")));
        EXPECT_FALSE(shown.contains(englishWord)) << line.toStdString() << " -> " << shown.toStdString();
    }
}

TEST_F(AdminBackupTest, BackupAndRestoreThroughTheLocalServer)
{
    const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    // A folder the server's own user may write, with the database its own.
    const QString folder = QStringLiteral("/tmp/firebird-test-%1").arg(getpid());
    QDir().mkpath(folder);
    // The destructor removes the folder on every way out of the test, including a failed ASSERT,
    // which returns at once.
    struct Cleanup {
        QString f;
        ~Cleanup() { QDir(f).removeRecursively(); }
    } cleanup{folder};
    const QString served = folder + QStringLiteral("/STAT.GDB");
    ASSERT_TRUE(QFile::copy(stat, served));
    // Root may be testing the packaged server, which runs as firebird;
    // anyone else's server is the test command's own, running as them.
    if (geteuid() == 0) {
        // getpwnam gives null when there is no such account, so this is checked before its ids are
        // read.
        const passwd *fb = getpwnam("firebird");
        ASSERT_NE(fb, nullptr);
        // The folder changes owner as well as the file, because the server has to create COPY.GDB
        // next to it.
        ASSERT_EQ(chown(folder.toLocal8Bit().constData(), fb->pw_uid, fb->pw_gid), 0);
        ASSERT_EQ(chown(served.toLocal8Bit().constData(), fb->pw_uid, fb->pw_gid), 0);
    }

    ConnectionParams net = params;
    net.server = server;
    net.database = served;
    net.password = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
    // Taken before the extra row is added further down, this is the state that both the copy and
    // the restored database must show.
    const QStringList before = snapshot(net);

    const QString gbk = folder + QStringLiteral("/STAT_05_03_2024.gbk");
    platform::db::backupDatabase(net, gbk);
    ConnectionParams copy = net;
    copy.database = folder + QStringLiteral("/COPY.GDB");  // created by the server
    platform::db::restoreDatabase(copy, gbk, false);
    EXPECT_EQ(snapshot(copy), before);

    // The administration's restore over the local server: the old file aside,
    // then replaced.
    addCodes(net, {QStringLiteral("ПОСЛЕ")});
    {
        // The inner scope ends this connection before the next attempt; were it still open, that
        // restore would be refused as well.
        Connection other(QStringLiteral("OTHER"));
        other.connect(net);
        EXPECT_EQ(RestoreWithHold(net, gbk).outcome, RestoreResult::Outcome::NoDirectAccess);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/STAT#.GDB")));
    }
    // With nobody else attached the same call succeeds, and the row added after the backup is gone
    // again.
    const RestoreResult r = RestoreWithHold(net, gbk);
    EXPECT_EQ(r.outcome, RestoreResult::Outcome::Restored) << r.errorMessage.toStdString();
    EXPECT_EQ(snapshot(net), before);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/STAT#.GDB")));
}

TEST_F(AdminBackupTest, RestoreKeepsTheOldFileAsideThenReplacesIt)
{
    const QString gbk = dir.filePath(QStringLiteral("STAT_05_03_2024.gbk"));
    platform::db::backupDatabase(params, gbk);
    const QStringList backedUp = snapshot(params);
    addCodes(params, {QStringLiteral("ПОСЛЕ")});
    const QStringList later = snapshot(params);

    // The old file stands under its hold name only while the restore runs, so the progress
    // callback is the place to observe it. The flag stays true once any report line has found the
    // file there.
    bool heldDuringRestore = false;
    const RestoreResult r = RestoreWithHold(params, gbk, [&](const QString &) {
        heldDuringRestore = heldDuringRestore || QFileInfo::exists(held());
    });
    ASSERT_EQ(r.outcome, RestoreResult::Outcome::Restored) << r.errorMessage.toStdString();
    EXPECT_TRUE(heldDuringRestore);
    EXPECT_FALSE(QFileInfo::exists(held()));
    EXPECT_EQ(snapshot(params), backedUp);

    // A broken backup: the old file is back under its own name, unchanged.
    addCodes(params, {QStringLiteral("ЕЩЁ")});
    const QStringList current = snapshot(params);
    const QString broken = dir.filePath(QStringLiteral("broken.gbk"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes, so the restore reads the whole 4096-byte file.
    f.close();
    const RestoreResult failed = RestoreWithHold(params, broken);
    EXPECT_EQ(failed.outcome, RestoreResult::Outcome::Failed);
    EXPECT_EQ(failed.errorKind, QStringLiteral("EServiceError"));
    EXPECT_FALSE(failed.errorMessage.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(held()));
    // The row added just before the failed attempt is still present, so the old database came back
    // and not the earlier backup.
    EXPECT_EQ(snapshot(params), current);
    // The two states differ by their last row, "ПОСЛЕ" in one and "ЕЩЁ" in the other, which shows
    // that the first restore really took effect in between.
    EXPECT_NE(current, later);
}

TEST_F(AdminBackupTest, RestoreIsRefusedWhileAnotherConnectionIsAttachedOrTheFileIsRemote)
{
    const QString gbk = dir.filePath(QStringLiteral("STAT_05_03_2024.gbk"));
    platform::db::backupDatabase(params, gbk);
    addCodes(params, {QStringLiteral("ПОСЛЕ")});
    const QStringList current = snapshot(params);

    {
        Connection other(QStringLiteral("OTHER"));
        other.connect(params);
        const RestoreResult r = RestoreWithHold(params, gbk);
        EXPECT_EQ(r.outcome, RestoreResult::Outcome::NoDirectAccess);
        EXPECT_FALSE(QFileInfo::exists(held()));
        // Two codes from SetUp and one added after the backup make 3. The query also shows that
        // the refused restore left the other connection usable.
        EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM STAC_OPER_USL")).toInt(), 3);
    }
    // The file exists on this machine, but the server name is not a local one, and that alone is
    // enough to refuse.
    ConnectionParams remote = params;
    remote.server = QStringLiteral("SERVER-PC");
    EXPECT_EQ(RestoreWithHold(remote, gbk).outcome, RestoreResult::Outcome::NoDirectAccess);
    // A database file that does not exist is refused too, and the attempt must not create it from
    // the backup.
    ConnectionParams missing = params;
    missing.database = dir.filePath(QStringLiteral("NONE.GDB"));
    EXPECT_EQ(RestoreWithHold(missing, gbk).outcome, RestoreResult::Outcome::NoDirectAccess);
    EXPECT_FALSE(QFileInfo::exists(missing.database));
    EXPECT_EQ(snapshot(params), current);
}

} // namespace
