/*
 * Gives each error kind its class name and builds the exception with its text.
 */
#include "platform/dbf/DbfError.h"

namespace platform::dbf {

QString dbfErrorKindName(DbfErrorKind kind)
{
    switch (kind) {
    case DbfErrorKind::File: return QStringLiteral("EInOutError");
    case DbfErrorKind::Format: return QStringLiteral("EDatabaseError");
    case DbfErrorKind::Field: return QStringLiteral("EDatabaseError");
    case DbfErrorKind::Conversion: return QStringLiteral("EConvertError");
    }
    return QStringLiteral("EDatabaseError");
}

// Relies on the members' declaration order: m_message is filled before m_what takes its UTF-8
// copy.
DbfError::DbfError(DbfErrorKind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8())
{
}

} // namespace platform::dbf
