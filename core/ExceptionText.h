// What an error box says about a caught exception: the database and DBF
// layers' kind names ("EDatabaseError", "EInOutError" …) and messages, and
// for any other exception the name "Exception" and its own text. Handlers
// that run from the event loop catch std::exception with these, so that no
// error ends the program unreported.
#pragma once

#include <QString>

#include <exception>

QString ExceptionKindName(const std::exception &e);
QString ExceptionMessage(const std::exception &e);
