#include "admin/DatabaseBackup.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <utility>

using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::Error;

namespace {

// Folder part (with its separator) and file part of a path written with
// either separator, as server paths may come from a Windows server.
std::pair<QString, QString> splitPath(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return {path.left(cut + 1), path.mid(cut + 1)};
}

} // namespace

QString DatabaseFileName(const QString &databasePath)
{
    return splitPath(databasePath).second;
}

QString ProposedBackupFileName(const QString &databasePath, const QDate &today)
{
    const QString name = DatabaseFileName(databasePath);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + QLatin1Char('_')
        + today.toString(QStringLiteral("dd_MM_yyyy")) + QStringLiteral(".gbk");
}

QString RestoreHoldName(const QString &databasePath)
{
    auto [folder, name] = splitPath(databasePath);
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        name.remove(hash, 1);
    } else {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        name.insert(dot < 0 ? name.size() : dot, QLatin1Char('#'));
    }
    return folder + name;
}

bool IsLocalServer(const QString &serverName)
{
    const QString s = serverName.trimmed();
    if (s.isEmpty())
        return true;
    const QString host = QSysInfo::machineHostName();
    return s.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || s == QStringLiteral("127.0.0.1") || s == QStringLiteral("::1")
        || (!host.isEmpty() && s.compare(host, Qt::CaseInsensitive) == 0);
}

int OtherAttachmentCount(const ConnectionParams &params)
{
    Connection probe(QStringLiteral("RESTORE_CHECK"));
    try {
        probe.connect(params);
        // System attachments (garbage collector, cache writer) do not count.
        const QVariant n = probe.scalar(QStringLiteral(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS "
            "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        probe.disconnect();
        return n.toInt();
    } catch (const Error &) {
        return -1;
    }
}

RestoreResult RestoreWithHold(const ConnectionParams &params, const QString &backupFile,
                              const platform::db::ServiceProgress &progress)
{
    RestoreResult result;
    // The file is renamed by this machine, so it must be this machine's
    // file; and renaming an open file succeeds here, so the attachments
    // are asked directly.
    if (!IsLocalServer(params.server) || !QFileInfo(params.database).isFile()
        || OtherAttachmentCount(params) != 0)
        return result;

    const QString database = params.database;
    const QString held = RestoreHoldName(database);
    if (QFileInfo::exists(held) || !QFile::rename(database, held))
        return result;

    try {
        platform::db::restoreDatabase(params, backupFile, true, progress);
        QFile::remove(held);
        result.outcome = RestoreResult::Outcome::Restored;
    } catch (const Error &e) {
        QFile::remove(database);
        QFile::rename(held, database);
        result.outcome = RestoreResult::Outcome::Failed;
        result.errorKind = e.kindName();
        result.errorMessage = e.message();
    }
    return result;
}
