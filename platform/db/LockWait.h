#pragma once
// A wait for another transaction's row lock that ended in the lock timeout:
// nothing was found changed, the other desk has not ended. The server of
// Firebird 3 says it with the very codes of a row changed by a transaction
// that ended meanwhile (deadlock, update conflict, the other transaction's
// number), so a statement tells it apart by the time it waited and refuses
// with this sentence alone instead, kind UpdateConflict all the same (the
// write is refused, the typed values kept); a waiter does not wait again.

#include "platform/db/Errors.h"

#include <algorithm>

namespace platform::db {

inline constexpr const char *kLockWaitText = "Другое рабочее место сохраняет эти данные. Повторите попытку.";

// Whether a refusal is such a lock wait, not a change found.
inline bool isLockWait(const Error &e)
{
    return e.kind() == ErrorKind::UpdateConflict && e.message().startsWith(QString::fromUtf8(kLockWaitText));
}

// Whether a conflict that came after `waitedMs` is the lock timeout of
// `timeoutSeconds` running out: the server ends such a wait up to a second
// early, and a change found comes as soon as the other desk has ended.
inline bool lockWaitRanOut(qint64 waitedMs, int timeoutSeconds)
{
    const qint64 timeout = qint64(timeoutSeconds) * 1000;
    return timeout > 0 && waitedMs >= std::max(timeout - 1000, timeout / 2);
}

// The refusal of a wait that ran out, without the server's text.
inline Error lockWaitError(const Error &conflict)
{
    return Error(ErrorKind::UpdateConflict, QString::fromUtf8(kLockWaitText), conflict.sqlCode(), conflict.gdsCode());
}

// Whether a refusal is a row another desk held and has ended meanwhile (it
// changed, deleted or only locked the row): a conflict that came before the
// lock timeout, still carrying the server's text.
inline bool isConflictFound(const Error &e)
{
    return e.kind() == ErrorKind::UpdateConflict && !isLockWait(e);
}

// Runs `write` once more when it ended in a conflict found (isConflictFound):
// the engine undid the statement, and run again it sees what the other desk
// stored, so a compared write finds its row as read or not by itself. A wait
// that ran out is thrown, not waited again; so is a second conflict.
template <class Write>
auto againAfterConflictFound(Write &&write) -> decltype(write())
{
    try {
        return write();
    } catch (const Error &e) {
        if (!isConflictFound(e))
            throw;
    }
    return write();
}

} // namespace platform::db
