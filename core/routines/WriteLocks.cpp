#include "core/routines/WriteLocks.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

#include <functional>

using platform::db::Connection;
using platform::db::Error;
using platform::db::ErrorKind;

namespace {

void requireTransaction(Connection &c)
{
    // A lock in a transaction of its own would end with the statement.
    if (!c.inTransaction())
        throw Error(ErrorKind::Database, QStringLiteral("Блокировка записи вне транзакции"));
}

// Runs `lock` again once when it ended in an update conflict: the other
// desk has ended meanwhile, and its row is now there to lock.
bool lockOnce(const std::function<bool()> &lock)
{
    try {
        return lock();
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::UpdateConflict)
            throw;
    }
    return lock();
}

} // namespace

namespace routines {

void LockPatientRow(Connection &c, int patientId)
{
    requireTransaction(c);
    lockOnce([&] {
        return !c.query(QStringLiteral("SELECT IDP FROM PATIENT WHERE IDP = ? WITH LOCK"), {patientId}).rows.isEmpty();
    });
}

void LockWritesOf(Connection &c, const QString &kind)
{
    requireTransaction(c);
    const auto locked = [&] {
        return !c.query(QStringLiteral("SELECT NAME FROM WRITE_LOCKS WHERE NAME = ? WITH LOCK"), {kind}).rows.isEmpty();
    };
    if (lockOnce(locked))
        return;
    // The first save of its kind adds the row, which stays locked by this
    // transaction. Another desk adding it at the same time waits for this
    // one and then finds the key taken: it locks the row it can now see.
    try {
        c.execute(QStringLiteral("INSERT INTO WRITE_LOCKS (NAME) VALUES (?)"), {kind});
        return;
    } catch (const Error &) {
        if (!lockOnce(locked))
            throw;
    }
}

} // namespace routines
