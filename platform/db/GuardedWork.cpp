/*
 * Composes error texts and runs work under a TransactionGuard, turning exceptions into Error
 * values. The overload with a reporter builds on the one that returns the error.
 */
#include "platform/db/GuardedWork.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace platform::db {

const ErrorSeparators kBookSeparators{QStringLiteral("\r"), QStringLiteral("  ")};
const ErrorSeparators kLineSeparators{QStringLiteral("\r"), QStringLiteral("\r")};

QString errorText(const QString &sentence, const Error &error, const ErrorSeparators &separators)
{
    // A refused save says what happened and what to do; the kind's name
    // would tell the person nothing.
    if (error.kind() == ErrorKind::UpdateConflict) {
        // Returning here also keeps back() below from being called on an empty string.
        if (sentence.isEmpty())
            return error.message();
        // With separators "" and ": ", the sentence "Not saved" gives "Not saved: " and the
        // message; a sentence ending in a blank gets nothing added.
        QString between = separators.afterSentence;
        if (between.isEmpty() && !sentence.back().isSpace())
            between = separators.afterKind;
        return sentence + between + error.message();
    }
    return sentence + separators.afterSentence + error.kindName() + separators.afterKind + error.message();
}

std::optional<Error> runGuarded(Connection &connection, const std::function<void()> &work)
{
    try {
        // Declared inside the try, so it is destroyed before a handler runs.
        TransactionGuard guard(connection);
        work();
        guard.commit();
        return std::nullopt;
    } catch (const Error &e) {
        return e;  // the guard has rolled back its own transaction
    } catch (const std::exception &e) {
        return Error(ErrorKind::Database, QString::fromLocal8Bit(e.what()));
    }
}

bool runGuarded(Connection &connection, const std::function<void()> &work, const ErrorReporter &report)
{
    const std::optional<Error> error = runGuarded(connection, work);
    if (!error)
        return true;
    // The reporter may be empty; the caller still gets false.
    if (report)
        report(*error);
    return false;
}

} // namespace platform::db
