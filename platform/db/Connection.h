#pragma once
// A named connection to a Firebird database through the server ("host:path")
// or the embedded engine (empty server name), client character set UTF8.

#include "platform/db/ConnectionParams.h"
#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Transaction.h"

#include <QString>
#include <memory>

namespace Firebird { class IAttachment; }

namespace platform::db {

class StatementCache;

class Connection {
public:
    explicit Connection(QString name = {});
    ~Connection();  // disconnects (rolling back an open transaction)
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    const ConnectionParams &params() const { return params_; }
    void setParams(const ConnectionParams &params) { params_ = params; }

    void connect();                               // with params(); throws Error
    void connect(const ConnectionParams &params); // sets them, then connects
    void disconnect();                            // rolls back an open transaction; never throws
    bool isConnected() const { return attachment_ != nullptr; }

    // Creates the database file (dialect 3, page size 8192, default
    // character set WIN1251) and leaves this connection attached to it.
    void createDatabase(const ConnectionParams &params);
    // Drops the attached database (the file is deleted) and disconnects.
    void dropDatabase();

    // The connection's current (caller's) transaction.
    bool inTransaction() const { return current_ != nullptr; }
    Transaction *currentTransaction() const { return current_.get(); }
    // Throws Error when one is open already.
    void startTransaction(Transaction::Isolation isolation = Transaction::Isolation::ReadCommitted);
    void commit();            // commits the current one; throws Error
    void rollback();          // rolls back the current one, if any; never throws

    // Convenience over Statement: runs in the current transaction or in one
    // of its own, committed at once.
    QueryResult query(const QString &sql, const Params &params = {});
    int execute(const QString &sql, const Params &params = {});      // rows affected
    QVariant scalar(const QString &sql, const Params &params = {});  // first column of the first row; NULL when none
    // Sets a generator at once, surviving a rollback of any transaction.
    void setGenerator(const QString &generator, qint64 value);

    Firebird::IAttachment *handle() const { return attachment_; }

    // Statements are prepared once and kept by their SQL text until the
    // attachment changes or the structure does. The generation changes at
    // every connect, disconnect and structure change, so a statement
    // prepared before it is never run again.
    quint64 generation() const { return generation_; }
    // Frees every kept statement (a structure change made elsewhere, say).
    void invalidateStatements();
    int keptStatements() const;

    // Internal (platform/db): the cache, and the mark a DDL statement sets
    // so that the end of its transaction invalidates again (DDL takes
    // effect at commit).
    StatementCache &statementCache() { return *cache_; }
    void structureChanging();
    void transactionEnded();

private:
    QString name_;
    ConnectionParams params_;
    Firebird::IAttachment *attachment_ = nullptr;
    std::unique_ptr<Transaction> current_;
    std::unique_ptr<StatementCache> cache_;
    quint64 generation_ = 0;
    bool ddlPending_ = false;
};

} // namespace platform::db
