#include "core/routines/WriteLocks.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/QueryResult.h"

#include <QElapsedTimer>

#include <functional>

using platform::db::Connection;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;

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

// Locks the WRITE_LOCKS row of `kind` and reads `value` (an expression,
// its parameters `params`) under the lock: in the lock's own statement
// where the row is there (the engine locks a row it fetches before it works
// out the values of the row), else after adding the row.
QVariant lockWritesReading(Connection &c, const QString &kind, const QString &value, const Params &params)
{
    requireTransaction(c);
    const bool reads = !value.isEmpty();
    Params lockParams = params;
    lockParams.append(kind);
    const QString lockText = reads ? QStringLiteral("SELECT %1 FROM WRITE_LOCKS WHERE NAME = ? WITH LOCK").arg(value)
                                   : QStringLiteral("SELECT NAME FROM WRITE_LOCKS WHERE NAME = ? WITH LOCK");
    QVariant read;
    const auto locked = [&] {
        const platform::db::QueryResult r = c.query(lockText, reads ? lockParams : Params{kind});
        if (r.rows.isEmpty())
            return false;
        read = r.rows.first().value(0);
        return true;
    };
    if (lockAfterOthers(locked))
        return reads ? read : QVariant();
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
    } catch (const Error &e) {
        if (platform::db::isLockWait(e))
            throw;
        if (platform::db::lockWaitRanOut(waited.elapsed(), c.params().lockTimeoutSeconds))
            throw platform::db::lockWaitError(e);
        if (!lockAfterOthers(locked))
            throw;
        return reads ? read : QVariant();
    }
    if (!reads)
        return QVariant();
    return c.query(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(value), params).rows.first().value(0);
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
    if (LockPatientRulesReading(c, patientId, QStringLiteral("(SELECT 1 FROM PATIENT WHERE IDP = ?)"), {patientId})
            .isNull())
        throw Error(ErrorKind::UpdateConflict, PatientGoneText());
}

void LockWritesOf(Connection &c, const QString &kind)
{
    lockWritesReading(c, kind, QString(), {});
}

QVariant LockPatientRulesReading(Connection &c, int patientId, const QString &value, const Params &params)
{
    return lockWritesReading(c, QStringLiteral("PATIENT %1").arg(patientId), value, params);
}

bool LockRows(Connection &c, const QString &select, const platform::db::Params &params)
{
    requireTransaction(c);
    return lockAfterOthers([&] { return !c.query(select, params).rows.isEmpty(); });
}

} // namespace routines
