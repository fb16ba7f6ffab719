#pragma once
// One Firebird transaction: read committed, record version, wait, with the
// connection's lock timeout; read-write, or read-only for reads (its start
// and commit write nothing). A snapshot instead sees the rows as they stood
// at its start and refuses to change one committed since, even where a
// statement reads the row again after finding it (a view's trigger). Rolls
// back when destroyed still active.

#include <QString>
#include <QtGlobal>
#include <memory>

namespace Firebird { class ITransaction; }

namespace platform::db {

class Connection;

class Transaction {
public:
    enum class Access { ReadWrite, ReadOnly };
    enum class Isolation { ReadCommitted, Snapshot };
    // Starts at once on an open connection; throws Error.
    explicit Transaction(Connection &connection, Access access = Access::ReadWrite,
                         Isolation isolation = Isolation::ReadCommitted);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();    // throws Error; the transaction is over either way
    void rollback();  // never throws
    bool isActive() const { return handle_ != nullptr; }
    bool isReadOnly() const { return access_ == Access::ReadOnly; }

    Connection &connection() const { return connection_; }
    Firebird::ITransaction *handle() const { return handle_; }

private:
    Connection &connection_;
    Access access_;
    Firebird::ITransaction *handle_ = nullptr;
};

// Scoped guard for a piece of work. When the connection already has an open
// transaction (started by a caller), the guard joins it: its commit and its
// rollback do nothing and the caller decides. Otherwise it starts one and
// makes it the connection's current transaction until it is committed or
// rolled back; leaving the scope unfinished rolls back.
class TransactionGuard {
public:
    explicit TransactionGuard(Connection &connection);
    // As above; a transaction it starts itself has `isolation`.
    TransactionGuard(Connection &connection, Transaction::Isolation isolation);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit();    // outermost guard: commits (throws Error); inner: no-op
    void rollback();  // outermost guard: rolls back; inner: no-op
    bool ownsTransaction() const { return owner_; }
    Transaction &transaction() const;

private:
    Connection &connection_;
    bool owner_ = false;
    bool finished_ = false;
};

// A transaction a routine starts for itself, for work that must not join
// anyone else's (a clearing, an import, a book's reload). When the
// connection holds another routine's open transaction, it refuses with
// kBusyText and leaves that one alone; its rollback, and leaving the scope
// unfinished, undo only the transaction it started.
class OwnTransaction {
public:
    explicit OwnTransaction(Connection &connection);  // throws Error
    ~OwnTransaction();
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;

    void commit();    // throws Error; the transaction is over either way
    void rollback();  // only this one's; never throws
    bool isActive() const;

    static const QString &busyText();

private:
    Connection &connection_;
    Transaction *started_ = nullptr;
};

// Marks a long write (an import, a registry run) for the length of a
// scope. Commands started meanwhile are refused (core's registry asks),
// so nothing begins writing inside it while it lets the window repaint.
class LongWrite {
public:
    LongWrite();
    ~LongWrite();
    LongWrite(const LongWrite &) = delete;
    LongWrite &operator=(const LongWrite &) = delete;
    static bool running();
    // Lets the window repaint and timers run, without user input.
    static void repaint();
};

} // namespace platform::db
