#pragma once
// Reads a database's user objects from its system tables.

#include "updater/SchemaModel.h"

namespace platform::db { class Connection; }

namespace updater {

// Throws platform::db::Error.
SchemaModel readSchema(platform::db::Connection &connection);

} // namespace updater
