#pragma once
// A wait for another transaction's row lock that ended in the lock timeout:
// nothing was found changed, the other desk has not ended. The server says
// it as an update conflict; a waiter that tells it apart (by the time it
// waited) refuses with this sentence instead, kind UpdateConflict all the
// same (the write is refused, the typed values kept), and does not wait
// again.

#include "platform/db/Errors.h"

namespace platform::db {

inline constexpr const char *kLockWaitText = "Другое рабочее место сохраняет эти данные. Повторите попытку.";

// Whether a refusal is such a lock wait, not a change found.
inline bool isLockWait(const Error &e)
{
    return e.kind() == ErrorKind::UpdateConflict && e.message().startsWith(QString::fromUtf8(kLockWaitText));
}

} // namespace platform::db
