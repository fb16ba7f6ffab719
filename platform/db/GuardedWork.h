#pragma once
// The guarded write without widgets: run a piece of work in a transaction of
// its own (or inside the caller's open one), roll back on failure and hand
// the error to a reporter. platform/db/GuardedWrite.h binds the reporter to
// the error box.

#include "platform/db/Errors.h"

#include <QString>
#include <functional>
#include <optional>

namespace platform::db {

class Connection;

// What stands between the operation's sentence, the error's kind name and
// the database's message in the error text (operations differ).
struct ErrorSeparators {
    QString afterSentence = QStringLiteral("\n");
    QString afterKind = QStringLiteral("\n");
};

// The books' separators: the kind on a line of its own, two blanks before
// the message. Defined once: as inline constants every file including this
// header had its own initialiser of them run at load.
extern const ErrorSeparators kBookSeparators; // "\r", "  "
// Kind and message on lines of their own.
extern const ErrorSeparators kLineSeparators; // "\r", "\r"

// sentence + afterSentence + kind name + afterKind + database message; an
// update conflict without its kind name (its message says what to do).
QString errorText(const QString &sentence, const Error &error, const ErrorSeparators &separators = {});

// Runs `work`. Without an open transaction on the connection, the work gets
// one of its own: committed when the work returns, rolled back when it
// throws. Inside the caller's transaction nothing is committed or rolled
// back: the caller decides. Returns the error, or nothing on success.
std::optional<Error> runGuarded(Connection &connection, const std::function<void()> &work);

using ErrorReporter = std::function<void(const Error &error)>;

// As above; a failure goes to `report` and the answer is false.
bool runGuarded(Connection &connection, const std::function<void()> &work, const ErrorReporter &report);

} // namespace platform::db
