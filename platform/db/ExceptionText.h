// What an error text says about any caught exception, without widgets:
// the database and DBF layers' kind names ("EDatabaseError", "EInOutError"
// …) and messages, and for any other exception the name "Exception" and its
// own text. The window kit's error boxes and core's handlers both compose
// through here.
#pragma once

#include "platform/db/GuardedWork.h"

#include <QString>

#include <exception>

namespace platform::db {

QString exceptionKindName(const std::exception &e);
QString exceptionMessage(const std::exception &e);
// The sentence, the kind name and the message as errorText joins them.
QString exceptionErrorText(const QString &sentence, const std::exception &e, const ErrorSeparators &separators = {});

} // namespace platform::db
