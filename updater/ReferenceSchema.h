#pragma once
// The reference schema: the reference script is run into a scratch database
// (embedded engine, temporary folder) and its objects are read back from the
// system tables, so that they compare with a live database's like for like.

#include "updater/SchemaModel.h"

namespace updater {

// Throws platform::db::Error (or ScriptError when the script itself fails).
SchemaModel readReferenceSchema(const QString &scriptFile);

} // namespace updater
