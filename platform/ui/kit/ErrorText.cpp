/*
 * Gives windows one way to word and show a caught exception. The texts come from platform::db, and
 * showError joins them with the caption and hands both to the message box.
 */
#include "platform/ui/kit/ErrorText.h"

#include "platform/db/ExceptionText.h"
#include "platform/ui/Messages.h"

#include <QGuiApplication>

namespace platform::ui::kit {

QString kindName(const std::exception &e)
{
    return platform::db::exceptionKindName(e);
}

QString messageText(const std::exception &e)
{
    return platform::db::exceptionMessage(e);
}

QString errorText(const QString &sentence, const std::exception &e, const platform::db::ErrorSeparators &separators)
{
    return platform::db::exceptionErrorText(sentence, e, separators);
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

void showError(const QString &sentence, const std::exception &e, const platform::db::ErrorSeparators &separators,
               const QString &caption)
{
    // The title is read at each call, so a display name set later in the run still reaches the
    // caption.
    platform::ui::error(errorText(sentence, e, separators), caption.isEmpty() ? applicationTitle() : caption);
}

} // namespace platform::ui::kit
