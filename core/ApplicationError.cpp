/*
 * Both overloads end in the same error box; an exception is first turned into text by
 * ExceptionMessage.
 */
#include "core/ApplicationError.h"

#include "core/ExceptionText.h"
#include "platform/ui/Messages.h"

#include <QGuiApplication>

void ShowApplicationError(const std::exception &e)
{
    ShowApplicationError(ExceptionMessage(e));
}

void ShowApplicationError(const QString &message)
{
    platform::ui::error(message, QGuiApplication::applicationDisplayName());
}
