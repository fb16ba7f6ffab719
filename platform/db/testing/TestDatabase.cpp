/*
 * Gives each test its own database file without running the script each time. The script's content
 * decides the name of a cached template, which is built under a lock if absent; a test database is
 * a copy of that template in its own temporary folder. The fixture makes the copy, connects to it,
 * and undoes both in reverse order.
 */
#include "platform/db/testing/TestDatabase.h"

#include "platform/db/ScriptRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

namespace platform::db::testing {

QString templateDatabase(const QString &scriptFile)
{
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Не удалось открыть файл %1").arg(scriptFile));
    // A changed script gets a new name, so an outdated template is not picked up.
    const QByteArray hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex().left(16);
    const QString cacheDir = QDir::tempPath() + QStringLiteral("/vellor-testdb");
    QDir().mkpath(cacheDir);
    const QString target = cacheDir + QLatin1Char('/') + QFileInfo(scriptFile).completeBaseName()
                           + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".fdb");
    // Test processes run in parallel: one builds, the others wait for it.
    QLockFile lock(target + QStringLiteral(".lock"));
    // With 0 a lock does not expire by age, so a slow build is not taken over by a waiting
    // process.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw Error(ErrorKind::File, QStringLiteral("Не удалось заблокировать %1").arg(target));
    // Tested under the lock: a process that waited finds the finished file here. The rename comes
    // last, so a build that breaks off leaves only the ".building" file, which the next attempt
    // removes.
    if (!QFile::exists(target)) {
        const QString building = target + QStringLiteral(".building");
        QFile::remove(building);
        ConnectionParams p;
        p.database = building;
        createDatabaseFromScript(p, scriptFile);
        if (!QFile::rename(building, target))
            throw Error(ErrorKind::File, QStringLiteral("Не удалось переименовать %1").arg(building));
    }
    return target;
}

TestDatabase::TestDatabase(const QString &scriptFile)
{
    const QString source = templateDatabase(scriptFile);
    path_ = dir_.filePath(QStringLiteral("test.fdb"));
    if (!QFile::copy(source, path_))
        throw Error(ErrorKind::File, QStringLiteral("Не удалось скопировать %1").arg(source));
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

TestDatabase::~TestDatabase() = default;

ConnectionParams TestDatabase::params(int lockTimeoutSeconds) const
{
    ConnectionParams p;
    p.database = path_;
    p.lockTimeoutSeconds = lockTimeoutSeconds;
    return p;
}

void DatabaseTest::SetUp()
{
    try {
        database = std::make_unique<TestDatabase>(scriptFile_);
        db.connect(database->params());
    } catch (const Error &e) {
        FAIL() << e.what();
    }
}

void DatabaseTest::TearDown()
{
    // The connection lets go of the file before its folder is deleted.
    db.disconnect();
    database.reset();
}

} // namespace platform::db::testing
