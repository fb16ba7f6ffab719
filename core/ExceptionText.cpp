/*
 * Forwards both calls unchanged to the platform::db helpers, adding no text itself.
 */
#include "core/ExceptionText.h"

#include "platform/db/ExceptionText.h"

QString ExceptionKindName(const std::exception &e)
{
    return platform::db::exceptionKindName(e);
}

QString ExceptionMessage(const std::exception &e)
{
    return platform::db::exceptionMessage(e);
}
