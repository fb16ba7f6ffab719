#pragma once
// A row changed by a test's own hand (a fixture's setting, another desk's
// write made behind the program's back), past the compared write the
// program itself goes through.
#include "platform/db/Connection.h"
#include "platform/db/QueryResult.h"
#include "platform/db/WritePermit.h"

namespace platform::db::testing {

inline int byHand(Connection &connection, const QString &sql, const Params &params = {})
{
    const WritePermit permit("a test's own write");
    return connection.execute(sql, params);
}

inline QueryResult byHandQuery(Connection &connection, const QString &sql, const Params &params = {})
{
    const WritePermit permit("a test's own write");
    return connection.query(sql, params);
}

} // namespace platform::db::testing
