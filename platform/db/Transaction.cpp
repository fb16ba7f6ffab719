/*
 * Starts and ends Firebird transactions and offers ways to scope one. Transaction owns the engine
 * handle, tells the connection when it ends, and uses a null handle as the mark that it is over.
 * TransactionGuard joins a transaction already open on the connection, while OwnTransaction
 * refuses to start beside one; both act through the connection. LongWrite is separate: a
 * process-wide count of open scopes that other code can query.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/FbApi.h"

#include <QCoreApplication>

#include <ibase.h>

using namespace Firebird;

namespace platform::db {

Transaction::Transaction(Connection &connection, Access access, Isolation isolation)
    : connection_(connection), access_(access)
{
    if (!connection.isConnected())
        throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
    // The parameter block written out directly: the library's builder is
    // dearer than the start itself on an embedded attachment.
    const int timeout = connection.params().lockTimeoutSeconds;
    unsigned char tpb[12] = {isc_tpb_version3,
                             static_cast<unsigned char>(access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write),
                             isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    // Counts the bytes in use. The lock timeout below adds six to these five, so at most 11 of the
    // 12 are filled.
    unsigned length = 5;
    if (isolation == Isolation::Snapshot) {
        // Snapshot has no record-version option, so the wait flag moves up one place and the block
        // is a byte shorter.
        tpb[2] = isc_tpb_concurrency;
        tpb[3] = isc_tpb_wait;
        length = 4;
    }
    // Zero or less adds no timeout item, which leaves the wait without a limit of its own.
    if (timeout > 0) {
        tpb[length++] = isc_tpb_lock_timeout;
        // The size of the value that follows: a timeout of 300 (0x12C) is written as 2C 01 00 00.
        tpb[length++] = 4;
        for (int i = 0; i < 4; ++i)  // little-endian, as the builder writes it
            tpb[length++] = static_cast<unsigned char>((unsigned(timeout) >> (8 * i)) & 0xff);
    }
    handle_ = fb::call([&](ThrowStatusWrapper *st) {
        return connection.handle()->startTransaction(st, length, tpb);
    });
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    if (!handle_)
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция не активна"));
    try {
        fb::call([&](ThrowStatusWrapper *st) { handle_->commit(st); });
        // With the handle cleared, a later rollback, including the destructor's, returns at once.
        handle_ = nullptr;  // a committed transaction releases itself
        connection_.transactionEnded();
    } catch (...) {
        // A failed commit leaves the transaction open: end it, the work is lost.
        rollback();
        throw;
    }
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    // Errors are recorded here, not thrown, because this also runs from the destructor and while a
    // failed commit's exception is being handled.
    CheckStatusWrapper st(fb::master()->getStatus());
    handle_->rollback(&st);
    if (st.getState() & IStatus::STATE_ERRORS)
        handle_->release();  // the attachment is probably gone; drop our reference
    st.dispose();
    handle_ = nullptr;
    connection_.transactionEnded();
}

TransactionGuard::TransactionGuard(Connection &connection)
    : TransactionGuard(connection, Transaction::Isolation::ReadCommitted)
{
}

TransactionGuard::TransactionGuard(Connection &connection, Transaction::Isolation isolation) : connection_(connection)
{
    if (!connection.inTransaction()) {
        connection.startTransaction(isolation);
        owner_ = true;
    }
}

TransactionGuard::~TransactionGuard()
{
    if (owner_ && !finished_)
        connection_.rollback();
}

void TransactionGuard::commit()
{
    if (!owner_ || finished_)
        return;
    // Set before the call, so that if the commit throws, the destructor does not ask for a
    // rollback as well.
    finished_ = true;
    connection_.commit();
}

void TransactionGuard::rollback()
{
    if (!owner_ || finished_)
        return;
    finished_ = true;
    connection_.rollback();
}

Transaction &TransactionGuard::transaction() const
{
    Transaction *t = connection_.currentTransaction();
    if (!t)
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция не активна"));
    return *t;
}

OwnTransaction::OwnTransaction(Connection &connection) : connection_(connection)
{
    if (connection.inTransaction())
        throw Error(ErrorKind::Database, busyText());
    connection.startTransaction();
    started_ = connection.currentTransaction();
}

OwnTransaction::~OwnTransaction()
{
    rollback();
}

bool OwnTransaction::isActive() const
{
    // The remembered pointer is only compared, not followed, since the connection may already have
    // ended that transaction.
    return started_ && connection_.currentTransaction() == started_;
}

void OwnTransaction::commit()
{
    if (!isActive())
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция не активна"));
    // Forgotten first, so after a failed commit the destructor finds nothing of its own to roll
    // back.
    started_ = nullptr;
    connection_.commit();
}

void OwnTransaction::rollback()
{
    if (isActive())
        connection_.rollback();
    started_ = nullptr;
}

const QString &OwnTransaction::busyText()
{
    static const QString text =
        QStringLiteral("Другая запись в базу данных ещё не закончена. Повторите действие после её окончания.");
    return text;
}

namespace {
// A count, not a flag: with nested scopes, running() stays true until the outermost one ends.
int g_longWrites = 0;
}

LongWrite::LongWrite()
{
    ++g_longWrites;
}

LongWrite::~LongWrite()
{
    --g_longWrites;
}

bool LongWrite::running()
{
    return g_longWrites > 0;
}

void LongWrite::repaint()
{
    // Timers and other handlers run inside this call, so the caller must be ready for code that
    // re-enters.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace platform::db
