// The one error text of the windows: the operation's sentence, the error's
// kind name ("EDatabaseError", "EConvertError", "EInOutError" …, or
// "Exception" for anything else) and its message, as platform::db::errorText
// composes them, for any caught exception; and the box that shows it.
#pragma once

#include "platform/db/GuardedWork.h"

#include <QString>

#include <exception>

namespace platform::ui::kit {

// The books' separators and the lines' (platform/db/GuardedWork.h).
using platform::db::kBookSeparators;
using platform::db::kLineSeparators;

// The kind name and the message a box shows for the exception.
QString kindName(const std::exception &e);
QString messageText(const std::exception &e);

QString errorText(const QString &sentence, const std::exception &e,
                  const platform::db::ErrorSeparators &separators = kBookSeparators);

// The application's title, the caption of the books' error boxes.
QString applicationTitle();

// The error box; an empty caption is the application's title.
void showError(const QString &sentence, const std::exception &e,
               const platform::db::ErrorSeparators &separators = kBookSeparators, const QString &caption = {});

} // namespace platform::ui::kit
