// What an error box says about a caught exception, under core's names for
// it: the kind name and the message as platform/db/ExceptionText gives them
// (the windows use the kit's ErrorText.h over the same helper). Handlers
// that run from the event loop catch std::exception with these, so that no
// error ends the program unreported; windows show it with
// core/ApplicationError.h.
#pragma once

#include <QString>

#include <exception>

QString ExceptionKindName(const std::exception &e);
QString ExceptionMessage(const std::exception &e);
