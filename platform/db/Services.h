#pragma once
// Backup and restore through the services manager of the server
// ("host:service_mgr") or of the embedded engine (empty server name).
// The service's output lines go to a progress callback as they come.

#include "platform/db/ConnectionParams.h"
#include "platform/db/Errors.h"

#include <QString>
#include <functional>

namespace platform::db {

using ServiceProgress = std::function<void(const QString &line)>;

// Backs up params.database into backupFile (a path on the server's side).
// Throws Error (kind Service).
void backupDatabase(const ConnectionParams &params, const QString &backupFile,
                    const ServiceProgress &progress = {});

// Restores backupFile into params.database: a new file, or over the
// existing one when `replace` is set. Throws Error (kind Service).
void restoreDatabase(const ConnectionParams &params, const QString &backupFile, bool replace,
                     const ServiceProgress &progress = {});

// Embedded (no server): the file made readable and writable by its owner
// only. Backups, restores and new databases go through it.
void keepToOwner(const ConnectionParams &params, const QString &file);

} // namespace platform::db
