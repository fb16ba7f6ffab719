// The application's help file. Start-up names it "chore.hlp"; the main
// window's creation turns it into a path in the program folder. There is no
// WinHelp here: the help command opens the file with the desktop's viewer
// when it is installed in the program folder, and does nothing otherwise.
#pragma once

#include <QString>

extern QString ApplicationHelpFile;

inline const QString kHelpFileName = QStringLiteral("chore.hlp");

// Opens the help file's contents; false (and nothing shown) when the file is
// not installed or no viewer takes it.
bool ShowHelpContents();
