// Backup names, the restore's holding name and the restore that keeps the
// old database file aside until the new one is complete. No widgets.
#pragma once

#include "platform/db/ConnectionParams.h"
#include "platform/db/Services.h"

#include <QDate>
#include <QString>

// The file name of a database path (either separator), e.g. "STAT.GDB".
QString DatabaseFileName(const QString &databasePath);

// "<name up to its first '.'>_DD_MM_YYYY.gbk": STAT.GDB on 05.03.2024 gives
// "STAT_05_03_2024.gbk".
QString ProposedBackupFileName(const QString &databasePath, const QDate &today);

// The name the old file is kept under while a restore runs, in the same
// folder: "#" before the first "." of the file name (at its end without one),
// or that "#" taken out when the name has one already.
QString RestoreHoldName(const QString &databasePath);

// Whether this machine reaches the database file directly: the embedded
// engine (empty server name) or a server on this machine.
bool IsLocalServer(const QString &serverName);

// Attachments to the database other than the one that asks. A database that
// cannot be opened counts as in use (-1).
int OtherAttachmentCount(const platform::db::ConnectionParams &params);

// A line of the engine's backup or restore report ("gbak:writing data for
// table PATIENT") in Russian words for the status line; names, numbers and
// paths kept. A line it does not know comes without its "gbak:" prefix.
QString ServiceLineText(const QString &line);

struct RestoreResult
{
    enum class Outcome {
        NoDirectAccess, // refused before anything changed
        Restored,       // the new file is in place, the held one deleted
        Failed,         // the old file is back under its own name
    };
    Outcome outcome = Outcome::NoDirectAccess;
    QString errorKind;    // for Failed: the error's class name
    QString errorMessage; // for Failed: its message
};

// Restores `backupFile` into params.database: refuses while the database is
// out of this machine's reach or others are attached; renames the file to
// its holding name, restores, and deletes the held file on success or puts
// it back on failure.
RestoreResult RestoreWithHold(const platform::db::ConnectionParams &params,
                              const QString &backupFile,
                              const platform::db::ServiceProgress &progress = {});
