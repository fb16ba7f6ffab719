// An update of the main database that the updater began and never ended
// (killed after its change script ran) is found at the next start of either
// program: the updater leaves a mark beside the database, naming the version
// it stores, for as long as its safety copy may be needed. The update is
// taken as finished when the database holds that version and its program,
// else the safety copy is put back.
#pragma once

#include "platform/db/ConnectionParams.h"

#include <QString>

namespace core {

// The safety copy and the mark beside a database file.
QString UpdateCopyFile(const QString &database);  // database + ".zundel.fbk"
QString UpdateMarkFile(const QString &database);  // database + ".zundel.run"

// Written once the safety copy is taken (owner only); false when it cannot be.
bool MarkUpdateStarted(const platform::db::ConnectionParams &main, const QString &version);
// The update is over (finished or its copy put back): mark and copy go.
void ClearUpdateMark(const platform::db::ConnectionParams &main);

struct UnfinishedUpdate
{
    enum class Outcome { None, Finished, Restored, Failed };
    Outcome outcome = Outcome::None;
    QString message;  // what the user is told; empty with None
};

// Looks for the mark of an embedded database (a server's files are not
// seen from here) and settles it. Needs no attachment to the database
// open; closes its own.
UnfinishedUpdate SettleUnfinishedUpdate(const platform::db::ConnectionParams &main);

} // namespace core
