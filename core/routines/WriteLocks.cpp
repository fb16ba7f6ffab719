#include "core/routines/WriteLocks.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"

#include <QElapsedTimer>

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
// desk has ended meanwhile, and its row is now there to lock. A wait that
// ran out (the other desk still saving) is said as such, not waited again.
bool lockOnce(const std::function<bool()> &lock)
{
    try {
        return lock();
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::UpdateConflict || platform::db::isLockWait(e))
            throw;
    }
    return lock();
}

} // namespace

namespace routines {

void LockPatientRules(Connection &c, int patientId)
{
    LockWritesOf(c, QStringLiteral("PATIENT %1").arg(patientId));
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
    // A key another desk added and has not committed is waited for, and a
    // wait that runs out comes as the key found taken: the time waited
    // tells it.
    QElapsedTimer waited;
    waited.start();
    try {
        c.execute(QStringLiteral("INSERT INTO WRITE_LOCKS (NAME) VALUES (?)"), {kind});
        return;
    } catch (const Error &e) {
        if (platform::db::isLockWait(e))
            throw;
        if (platform::db::lockWaitRanOut(waited.elapsed(), c.params().lockTimeoutSeconds))
            throw platform::db::lockWaitError(e);
        if (!lockOnce(locked))
            throw;
    }
}

} // namespace routines
