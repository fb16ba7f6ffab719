#include "core/ExceptionText.h"

#include "platform/db/ExceptionText.h"
#include "platform/ui/Messages.h"

#include <QGuiApplication>

QString ExceptionKindName(const std::exception &e)
{
    return platform::db::exceptionKindName(e);
}

QString ExceptionMessage(const std::exception &e)
{
    return platform::db::exceptionMessage(e);
}

void ShowApplicationError(const std::exception &e)
{
    platform::ui::error(ExceptionMessage(e), QGuiApplication::applicationDisplayName());
}
