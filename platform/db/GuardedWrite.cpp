/*
 * Joins runGuarded to the message box: its failure callback merges the sentence and the Error into
 * one text and shows it, while runGuarded's own result goes back to the caller.
 */
#include "platform/db/GuardedWrite.h"

#include "platform/ui/Messages.h"

namespace platform::db {

void showDatabaseError(const QString &sentence, const Error &error, const ErrorSeparators &separators)
{
    platform::ui::error(errorText(sentence, error, separators), platform::ui::kErrorCaption);
}

bool guardedWrite(Connection &connection, const QString &sentence, const std::function<void()> &work,
                  const ErrorSeparators &separators)
{
    return runGuarded(connection, work,
                      [&](const Error &e) { showDatabaseError(sentence, e, separators); });
}

} // namespace platform::db
