/*
 * Keeps two files beside an embedded database during an update, and uses them at a later start to
 * settle an interrupted one. MarkUpdateStarted writes the version being installed into the mark;
 * ClearUpdateMark removes copy and mark. SettleUnfinishedUpdate acts only when a mark exists: it
 * compares that version with the database, then clears both files, or restores the copy and clears
 * them, or reports a failure. With a server name set, no file is touched.
 */
#include "core/UnfinishedUpdate.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Services.h"

#include <QFile>

namespace core {

QString UpdateCopyFile(const QString &database)
{
    return database + QStringLiteral(".zundel.fbk");
}

QString UpdateMarkFile(const QString &database)
{
    return database + QStringLiteral(".zundel.run");
}

bool MarkUpdateStarted(const platform::db::ConnectionParams &main, const QString &version)
{
    // No mark is written for a server database, yet the answer is true, so false means only that
    // the mark could not be written.
    if (!main.server.isEmpty())
        return true;
    QFile mark(UpdateMarkFile(main.database));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    mark.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // flush() is part of the test because write() may only have filled QFile's buffer, and a full
    // disk would show up later.
    const bool written = mark.write(version.toUtf8()) >= 0 && mark.flush();
    mark.close();
    return written;
}

void ClearUpdateMark(const platform::db::ConnectionParams &main)
{
    if (!main.server.isEmpty())
        return;
    // The copy first: a mark without a copy is cleared below at the next start.
    QFile::remove(UpdateCopyFile(main.database));
    QFile::remove(UpdateMarkFile(main.database));
}

UnfinishedUpdate SettleUnfinishedUpdate(const platform::db::ConnectionParams &main)
{
    UnfinishedUpdate result;
    if (!main.server.isEmpty())
        return result;
    QFile mark(UpdateMarkFile(main.database));
    if (!mark.exists())
        return result;
    QString version;
    if (mark.open(QIODevice::ReadOnly)) {
        // An unreadable or empty mark leaves the version empty, which never counts as stored
        // below, so the copy is used if there is one.
        version = QString::fromUtf8(mark.read(256)).trimmed();
        mark.close();
    }

    bool stored = false;
    try {
        platform::db::Connection c(QStringLiteral("UPDATE_CHECK"));
        c.connect(main);
        const auto row = c.query(QStringLiteral(
            "SELECT FIRST 1 FILE_VERSION, IIF(APP_FILE IS NULL, 0, 1) FROM SYSTEM_OPTIONS"));
        // The test for rows must come before first(), which needs at least one.
        stored = !version.isEmpty() && !row.rows.isEmpty() && row.rows.first().at(0).toString() == version
                 && row.rows.first().at(1).toInt() == 1;
        c.disconnect();
    } catch (const platform::db::Error &) {
        // A database the check cannot read is put back from the copy.
    }

    const QString copy = UpdateCopyFile(main.database);
    if (stored) {
        ClearUpdateMark(main);
        result.outcome = UnfinishedUpdate::Outcome::Finished;
        result.message = QStringLiteral("Прерванное обновление базы данных %1 было завершено: версия %2 записана. "
                                        "Копия базы данных перед обновлением удалена.")
                             .arg(main.database, version);
        return result;
    }
    if (!QFile::exists(copy)) {
        // With the mark gone the next start finds nothing to settle, so this message is given
        // once.
        QFile::remove(UpdateMarkFile(main.database));
        result.outcome = UnfinishedUpdate::Outcome::Failed;
        result.message = QStringLiteral("Обновление базы данных %1 было прервано, а копии базы данных перед "
                                        "обновлением нет. Запустите обновление ещё раз.")
                             .arg(main.database);
        return result;
    }
    try {
        platform::db::restoreDatabase(main, copy, true);
    } catch (const platform::db::Error &e) {
        // Mark and copy both stay, so the next start tries again.
        result.outcome = UnfinishedUpdate::Outcome::Failed;
        result.message = QStringLiteral("Обновление базы данных %1 было прервано. Не удалось восстановить её из "
                                        "копии %2:\n%3")
                             .arg(main.database, copy, e.message());
        return result;
    }
    ClearUpdateMark(main);
    result.outcome = UnfinishedUpdate::Outcome::Restored;
    result.message = QStringLiteral("Обновление базы данных %1 было прервано. База данных восстановлена из копии, "
                                    "сделанной перед обновлением; запустите обновление ещё раз.")
                         .arg(main.database);
    return result;
}

} // namespace core
