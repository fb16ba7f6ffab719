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

// Locks again once when the desk that held the row ended meanwhile (its row
// is now there to lock). Taken again by a third desk's save before this one
// could, it is said as another desk saving, not with the server's text.
bool lockAfterOthers(const std::function<bool()> &locked)
{
    try {
        return platform::db::againAfterConflictFound(locked);
    } catch (const Error &e) {
        if (platform::db::isConflictFound(e))
            throw platform::db::lockWaitError(e);
        throw;
    }
}

} // namespace

namespace routines {

void LockPatientRules(Connection &c, int patientId)
{
    LockWritesOf(c, QStringLiteral("PATIENT %1").arg(patientId));
}

const QString &PatientGoneText()
{
    static const QString text = QStringLiteral("Пациент удалён другим пользователем");
    return text;
}

void RequirePatient(Connection &c, int patientId)
{
    LockPatientRules(c, patientId);
    if (c.query(QStringLiteral("SELECT 1 FROM PATIENT WHERE IDP = ?"), {patientId}).rows.isEmpty())
        throw Error(ErrorKind::UpdateConflict, PatientGoneText());
}

void LockWritesOf(Connection &c, const QString &kind)
{
    requireTransaction(c);
    const auto locked = [&] {
        return !c.query(QStringLiteral("SELECT NAME FROM WRITE_LOCKS WHERE NAME = ? WITH LOCK"), {kind}).rows.isEmpty();
    };
    if (lockAfterOthers(locked))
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
        if (!lockAfterOthers(locked))
            throw;
    }
}

bool LockRows(Connection &c, const QString &select, const platform::db::Params &params)
{
    requireTransaction(c);
    return lockAfterOthers([&] { return !c.query(select, params).rows.isEmpty(); });
}

} // namespace routines
