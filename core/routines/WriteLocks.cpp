#include "core/routines/WriteLocks.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"

#include <QElapsedTimer>

#include <algorithm>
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

// The server reports a wait for another transaction's lock that ran out
// as it reports a lock released by a transaction that changed the row (a
// conflict, or the key found taken): the time waited tells them apart. A
// wait that ran out is said as such, and not waited for again.
template <typename Work>
auto timed(Connection &c, const Work &work)
{
    QElapsedTimer waited;
    waited.start();
    try {
        return work();
    } catch (const Error &e) {
        // The server ends such a wait up to a second early.
        const qint64 timeout = qint64(c.params().lockTimeoutSeconds) * 1000;
        if (timeout <= 0 || waited.elapsed() < std::max(timeout - 1000, timeout / 2))
            throw;
        QString detail = e.message();
        if (detail.startsWith(QString::fromUtf8(platform::db::kUpdateConflictText)))
            detail = detail.section(QLatin1Char('\n'), 1);
        throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(platform::db::kLockWaitText) + QLatin1Char('\n') + detail,
                    e.sqlCode(), e.gdsCode());
    }
}

// Runs `lock` again once when it ended in an update conflict: the other
// desk has ended meanwhile, and its row is now there to lock.
bool lockOnce(Connection &c, const std::function<bool()> &lock)
{
    try {
        return timed(c, lock);
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::UpdateConflict || platform::db::isLockWait(e))
            throw;
    }
    return timed(c, lock);
}

} // namespace

namespace routines {

void LockPatientRow(Connection &c, int patientId)
{
    requireTransaction(c);
    lockOnce(c, [&] {
        return !c.query(QStringLiteral("SELECT IDP FROM PATIENT WHERE IDP = ? WITH LOCK"), {patientId}).rows.isEmpty();
    });
}

void LockWritesOf(Connection &c, const QString &kind)
{
    requireTransaction(c);
    const auto locked = [&] {
        return !c.query(QStringLiteral("SELECT NAME FROM WRITE_LOCKS WHERE NAME = ? WITH LOCK"), {kind}).rows.isEmpty();
    };
    if (lockOnce(c, locked))
        return;
    // The first save of its kind adds the row, which stays locked by this
    // transaction. Another desk adding it at the same time waits for this
    // one and then finds the key taken: it locks the row it can now see.
    try {
        timed(c, [&] { c.execute(QStringLiteral("INSERT INTO WRITE_LOCKS (NAME) VALUES (?)"), {kind}); });
        return;
    } catch (const Error &e) {
        if (platform::db::isLockWait(e) || !lockOnce(c, locked))
            throw;
    }
}

} // namespace routines
