#pragma once
// The program store: the main program's file and the release's version go
// into the first row of SYSTEM_OPTIONS (APP_FILE, FILE_VERSION).

#include <QString>
#include <functional>

class QIODevice;
namespace platform::db { class Connection; }

namespace updater {

// Copies `program` (read to its end) into APP_FILE and sets FILE_VERSION,
// in a transaction of its own. `progress` gets the bytes copied so far and
// the total. False, with `error`, when anything fails (nothing is changed).
bool StoreProgram(platform::db::Connection &db, QIODevice &program, const QString &version,
                  const std::function<void(qint64 done, qint64 total)> &progress, QString &error);

} // namespace updater
