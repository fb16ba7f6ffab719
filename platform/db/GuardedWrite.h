#pragma once
// The guarded write with the error box: caption "Ошибка", the operation's
// sentence, the error's kind name and the database's message.

#include "platform/db/GuardedWork.h"

namespace platform::db {

// Shows the error box for a failed operation.
void showDatabaseError(const QString &sentence, const Error &error, const ErrorSeparators &separators = {});

// runGuarded() whose failure shows the error box; false on failure.
bool guardedWrite(Connection &connection, const QString &sentence, const std::function<void()> &work,
                  const ErrorSeparators &separators = {});

} // namespace platform::db
