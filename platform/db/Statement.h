#pragma once
// A prepared statement. It runs in the given transaction, or - when none is
// given - in the connection's current transaction, or else in a transaction
// of its own that is committed as soon as the statement has run (for a
// cursor: when the last row is fetched or the cursor is closed). So a
// procedure call or an INSERT ... RETURNING outside a caller's transaction
// is committed at once, and no read leaves a transaction open.

#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/Value.h"

#include <QString>
#include <memory>

namespace platform::db {

class Connection;
class Transaction;

class Statement {
public:
    Statement(Connection &connection, const QString &sql);
    Statement(Transaction &transaction, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepared on first use; throws Error.
    void prepare();
    // Distinct parameter names in order of first appearance (empty strings
    // for "?" placeholders).
    QVector<QString> paramNames();
    // Output columns (after prepare).
    const QVector<ColumnInfo> &columns();
    bool hasCursor();   // SELECT or selectable procedure

    // Runs it. A cursor statement opens its result set; fetch() reads it.
    // EXECUTE PROCEDURE / ... RETURNING: outputs come as one row via fetch().
    void execute(const Params &params = {});
    // Next row into `row`; false at the end (then the own transaction, if
    // any, is committed and the result set released).
    bool fetch(Row &row);
    // Releases the result set (and commits an own transaction).
    void close();
    // Rows inserted, updated or deleted by the last execute.
    int rowsAffected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::db
