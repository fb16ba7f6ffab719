#pragma once
// The structure update: compare the live main database with the reference
// script, write the change script and run it. Nothing runs when a change
// is refused.

#include "platform/db/ConnectionParams.h"
#include "updater/SchemaDiff.h"

namespace updater {

struct StructureUpdateResult {
    QString error;     // empty on success
    ChangePlan plan;   // what was (or would have been) run
    bool ok() const { return error.isEmpty(); }
};

// `changeScriptFile` receives the change script (UTF-8) before it runs.
StructureUpdateResult updateStructure(const platform::db::ConnectionParams &live, const QString &referenceScript,
                                      const QString &changeScriptFile);

} // namespace updater
