#pragma once
// The structure update: compare the live main database with the reference
// script, write the change script and run it. Nothing runs when a change
// is refused.

#include "platform/db/ConnectionParams.h"
#include "updater/SchemaDiff.h"

namespace updater {

class SafetyCopy;

struct StructureUpdateResult {
    QString error;     // empty on success
    ChangePlan plan;   // what was (or would have been) run
    bool ok() const { return error.isEmpty(); }
};

// `changeScriptFile` receives the change script (UTF-8) before it runs.
// A failure leaves the database as it was: see runChangeScript.
StructureUpdateResult updateStructure(const platform::db::ConnectionParams &live, const QString &referenceScript,
                                      const QString &changeScriptFile, SafetyCopy *copy = nullptr);

// Runs a change script so that a failure changes nothing. First the whole
// script in one transaction, which a failure rolls back. Firebird carries
// some DDL out only at commit (a column or table created in the transaction
// cannot be used by a later statement of it), so a script that fails that
// way runs again statement by statement with commits, after `copy` has
// been taken, and the copy is restored over the database when it fails.
// Without a copy the one-transaction failure is the answer. Returns the
// error text (empty on success): the failing statement, as
// "Оператор N (строка L): first line" and the database's message.
// The plan's `fills` run first, in the same transaction (or committed
// before the statements when they run one by one).
QString runChangeScript(const platform::db::ConnectionParams &live, const QString &changeScriptFile,
                        SafetyCopy *copy, const QVector<NullFill> &fills = {});

} // namespace updater
