// The application's general error report, for windows: an error that no
// window handles itself, shown as the message alone in an error box
// captioned with the application's title. Routines hand the message back
// (core/ExceptionText.h names it) and their window shows it here.
#pragma once

#include <QString>

#include <exception>

void ShowApplicationError(const std::exception &e);
void ShowApplicationError(const QString &message);
