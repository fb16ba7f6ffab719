// The program folder: where the settings files, work files and templates
// live. It is the folder named by "--home DIR" (or "--home=DIR") on the
// command line, else $VELLOR_HOME, else the executable's folder.
#pragma once

#include <QString>
#include <QStringList>

// The rule above for these arguments, environment value and executable folder.
QString ResolveProgramFolder(const QStringList &arguments,
                             const QString &envHome,
                             const QString &executableFolder);

// The program folder of this run: set by SetProgramFolder, else resolved once
// from the application's arguments and environment.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// The path of a file of the program folder. Windows compared these names
// without regard to case, so an existing file whose name differs only in
// case ("vexa.ini") is the one meant; otherwise the name as given.
QString ProgramFile(const QString &fileName);
QString FileInFolder(const QString &folder, const QString &fileName);
