/*
 * Maps an error kind to its fixed name and composes the what() text once, at construction, so
 * what() only returns stored bytes.
 */
#include "platform/db/Errors.h"

namespace platform::db {

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Database: return QStringLiteral("EDatabaseError");
    case ErrorKind::UpdateConflict: return QStringLiteral("EUpdateError");
    case ErrorKind::Conversion: return QStringLiteral("EConvertError");
    case ErrorKind::File: return QStringLiteral("EInOutError");
    case ErrorKind::Service: return QStringLiteral("EServiceError");
    }
    return QStringLiteral("EDatabaseError");
}

// what_ reads message_, not the moved-from parameter; this relies on message_ being declared
// before what_.
Error::Error(ErrorKind kind, QString message, int sqlCode, long gdsCode)
    : kind_(kind), message_(std::move(message)), sqlCode_(sqlCode), gdsCode_(gdsCode),
      what_((errorKindName(kind) + QStringLiteral(": ") + message_).toUtf8())
{
}

} // namespace platform::db
