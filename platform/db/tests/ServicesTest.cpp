/*
 * Backs up and restores databases through the service functions and checks the rows, the progress
 * lines, the error kind and the file permissions. Each fixture test starts from a scripted
 * database and disconnects it before the backup. Restored copies go to a temporary folder that is
 * removed when the test ends.
 */
#include "platform/db/Connection.h"
#include "platform/db/Services.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform::db;

namespace {

class Svc : public platform::db::testing::DatabaseTest {
protected:
    Svc() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}
};

} // namespace

TEST_F(Svc, BackupThenRestoreKeepsTheRowsAndReportsProgress)
{
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (1, 'Журнал')"));
    db.disconnect();  // embedded: one process, but the service wants a consistent file

    QTemporaryDir dir;
    const QString fbk = dir.filePath(QStringLiteral("копия.fbk"));
    QStringList lines;
    backupDatabase(database->params(), fbk, [&](const QString &l) { lines << l; });
    EXPECT_TRUE(QFile::exists(fbk));
    EXPECT_FALSE(lines.isEmpty());

    // Copying the parameters keeps the login and changes only the path, so the source database is
    // not the one overwritten.
    ConnectionParams target = database->params();
    target.database = dir.filePath(QStringLiteral("restored.fdb"));
    restoreDatabase(target, fbk, false);
    Connection c;
    c.connect(target);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT NAME FROM ITEM WHERE ID = 1")).toString(), QStringLiteral("Журнал"));
    c.disconnect();

    // Restoring over an existing file without replace fails, with the service's message.
    try {
        restoreDatabase(target, fbk, false);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EServiceError"));
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The same call with replace allowed must go through; an exception here would fail the test.
    restoreDatabase(target, fbk, true);
}

TEST(Services, BackupOfAMissingDatabaseIsAServiceError)
{
    QTemporaryDir dir;
    ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("none.fdb"));
    EXPECT_THROW(backupDatabase(p, dir.filePath(QStringLiteral("x.fbk"))), Error);
}

// Files that hold the data are the owner's only, whatever the umask: a new
// database, a backup, a restored database.
TEST_F(Svc, DataFilesAreTheOwnersOnly)
{
    // With 022 a file made with the usual 0666 would end as 0644, readable by others, so the umask
    // alone cannot give the expected 0600.
    const mode_t previous = ::umask(022);
    db.disconnect();
    QTemporaryDir dir;
    const QString fbk = dir.filePath(QStringLiteral("copy.fbk"));
    backupDatabase(database->params(), fbk);
    ConnectionParams target = database->params();
    target.database = dir.filePath(QStringLiteral("restored.fdb"));
    restoreDatabase(target, fbk, false);
    ConnectionParams fresh = database->params();
    fresh.database = dir.filePath(QStringLiteral("new.fdb"));
    {
        Connection c;
        c.createDatabase(fresh);
        c.disconnect();
    }
    ::umask(previous);
    // Qt reports the owner's rights and the current user's separately; the test owns the files, so
    // both pairs are set. Equality also rules out any group or other bit.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const QString &file : {fbk, target.database, fresh.database})
        EXPECT_EQ(QFile::permissions(file), ownerOnly) << file.toStdString();
}
