/*
 * Finds the kind name and message of a caught exception by its dynamic type, trying Error, then
 * DbfError, then the plain what() text.
 */
#include "platform/db/ExceptionText.h"

#include "platform/db/Errors.h"
#include "platform/dbf/DbfError.h"

namespace platform::db {

using platform::dbf::DbfError;

QString exceptionKindName(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->kindName();
    const auto *dbf = dynamic_cast<const DbfError *>(&e);
    return dbf ? dbf->kindName() : QStringLiteral("Exception");
}

QString exceptionMessage(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->message();
    const auto *dbf = dynamic_cast<const DbfError *>(&e);
    // Bytes of what() that are not valid UTF-8 become replacement characters.
    return dbf ? dbf->message() : QString::fromUtf8(e.what());
}

QString exceptionErrorText(const QString &sentence, const std::exception &e, const ErrorSeparators &separators)
{
    // errorText leaves out the kind name of an update conflict; the plain join below would show
    // it.
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return errorText(sentence, *db, separators);
    return sentence + separators.afterSentence + exceptionKindName(e) + separators.afterKind + exceptionMessage(e);
}

} // namespace platform::db
