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

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

namespace platform::db {

class Connection;
class Transaction;

// An output column as the client library describes it (SQL_* type without
// the nullable bit, scale, length in bytes, character set, places in the
// row buffer): for readers that convert rows themselves.
struct RawColumn {
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

class Statement {
public:
    Statement(Connection &connection, const QString &sql);
    Statement(Transaction &transaction, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A statement kept from one transaction to the next runs from now on in
    // `transaction` (of its connection); an open cursor is closed first.
    // Between runs it lets go of its prepared statement when the
    // connection's structure changes, as the connection's kept ones do.
    void runIn(Transaction &transaction);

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

    // Reading without conversion (a cursor statement): fetchRaw() leaves the
    // next row in rawBuffer(), laid out as rawColumns() say; false at the
    // end, as fetch(). rawValue() converts one column of it as fetch() would
    // (blobs are read then).
    const QVector<RawColumn> &rawColumns();
    bool fetchRaw();
    const char *rawBuffer() const;
    QVariant rawValue(int column);
    // A text column of that row as the client's bytes, without a copy:
    // UTF-8 with a CHAR's padding removed, or OCTETS as stored. nullopt for
    // NULL or a column that is not text. Valid until the next fetch.
    std::optional<QByteArrayView> rawText(int column) const;

    // A reader fetching on a thread of its own: fetchRawInto() only fetches
    // the next row into buffer (rawLength() bytes, laid out as rawColumns()
    // say), false at the end, and may run on another thread while the
    // statement's own thread leaves the statement alone. Afterwards, on the
    // statement's thread, fetchRaw() returns false and closes the cursor, or
    // after a failed fetch dropRaw() releases it. rawValue(column, buffer)
    // converts a column of such a row.
    bool fetchRawInto(char *buffer);
    int rawLength() const;
    void dropRaw();
    QVariant rawValue(int column, const char *buffer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::db
