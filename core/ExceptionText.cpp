#include "core/ExceptionText.h"

#include "platform/db/Errors.h"
#include "platform/dbf/DbfError.h"

QString ExceptionKindName(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const platform::db::Error *>(&e))
        return db->kindName();
    if (const auto *dbf = dynamic_cast<const platform::dbf::DbfError *>(&e))
        return dbf->kindName();
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const platform::db::Error *>(&e))
        return db->message();
    if (const auto *dbf = dynamic_cast<const platform::dbf::DbfError *>(&e))
        return dbf->message();
    return QString::fromUtf8(e.what());
}
